#pragma once
// What the shell asks of a webview window, and the events a window reports.
// Every operation here runs on the main thread; code elsewhere posts to it
// (App::post / App::on_main).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/result.h"
#include "platform/geometry.h"
#include "url/url.h"

namespace orvel::platform {

class Window;

// The webview configuration a page's window.open() hands over with its request; a
// popup built with it shares the opener's process and website data.
class WebviewConfiguration {
 public:
  virtual ~WebviewConfiguration() = default;
};

// Returns true to let the navigation proceed in place, false to cancel it.
using NavigationHandler = std::function<bool(const url::Url&)>;

struct NewWindowRequest {
  std::optional<LogicalSize> size;
  std::optional<LogicalPosition> position;
  std::shared_ptr<WebviewConfiguration> opener_configuration;
};
// Returns the window the page gets, or nullptr to refuse the request.
using NewWindowHandler = std::function<std::shared_ptr<Window>(const url::Url&, NewWindowRequest)>;

enum class PageLoadPhase { Started, Finished };
using PageLoadHandler = std::function<void(Window&, PageLoadPhase, const url::Url&)>;

// Called when the process behind the window's page has ended unexpectedly (a
// crash, an out-of-memory kill). The window then shows nothing until it loads
// again; current_url() still names the page it showed.
using PageProcessEndedHandler = std::function<void(Window&)>;

// A download is reported twice: when it is requested (the handler may change the
// destination; true lets it proceed) and when it has ended.
struct DownloadRequested {
  url::Url url;
  std::filesystem::path destination;
  // Bytes the webview appends to the destination's file name while it saves
  // (the name of its partial file); a name has to leave room for them.
  std::size_t partial_suffix_bytes = 0;
};
struct DownloadFinished {
  url::Url url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
using DownloadHandler = std::function<bool(Window&, DownloadEvent&)>;

// The first page of a window: a page of the built-in asset scheme given relative
// to its root ("index.html?..."), or an absolute URL.
struct FirstUrl {
  enum class Kind { App, External };
  Kind kind = Kind::External;
  std::string text;
  static FirstUrl app(std::string relative) { return {Kind::App, std::move(relative)}; }
  static FirstUrl external(const url::Url& u) { return {Kind::External, u.href()}; }
};

struct WindowSpec {
  std::string label;
  FirstUrl first_url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;
  bool visible = true;
  bool centred = false;
  std::string user_agent;
  bool native_drop_handling = true;  // off: dropped files go to the page
  bool clipboard_access = false;     // page access to the clipboard
  bool link_previews = true;
  std::shared_ptr<WebviewConfiguration> configuration;  // popups: the opener's
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  PageLoadHandler on_page_load;
  DownloadHandler on_download;
  PageProcessEndedHandler on_page_process_ended;
};

enum class WindowEventKind {
  Destroyed,
  CloseRequested,
  Moved,
  Resized,
  Focused,
  Unfocused,
  ScaleFactorChanged,
  ThemeChanged,
  FilesDropped,
};
struct WindowEvent {
  WindowEventKind kind;
  PhysicalPosition position;  // Moved
  PhysicalSize size;          // Resized
  // Moved, Resized: the window got there because the program asked for it
  // (reported after the call that asked, where the display answers later).
  bool requested = false;
};
using WindowEventHandler = std::function<void(const WindowEvent&)>;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> close() = 0;
  virtual Result<bool> is_focused() const = 0;

  virtual Result<url::Url> current_url() const = 0;
  // Fails while the page's process has ended.
  virtual Result<void> eval_script(const std::string& script) = 0;
  virtual Result<void> reload() = 0;
  // Loads `target` in place, through the navigation handler.
  virtual Result<void> load_url(const url::Url& target) = 0;
  // Shows an empty page at the address `address` without fetching anything (the
  // navigation handler is asked as for any load) and runs `script` in it, with
  // the origin of `address`.
  virtual Result<void> load_script_page(const url::Url& address, const std::string& script) = 0;
  virtual Result<void> print() = 0;
  virtual Result<void> set_zoom(double factor) = 0;

  // Placement, in physical pixels.
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<void> set_inner_size(PhysicalSize size) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual double scale_factor() const = 0;

  // Adds a listener for this window's events; listeners run in the order added.
  virtual void add_event_handler(WindowEventHandler handler) = 0;
};

}  // namespace orvel::platform
