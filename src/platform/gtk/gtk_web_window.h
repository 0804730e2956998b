#pragma once
// One top-level GTK window holding the menu bar and one WebKit web view, and
// the mapping of the web view's signals onto the window's four handlers.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/window.h"

namespace orvel::platform::gtk {

class GtkBackend;

// What a page's window.open() hands to the new-window handler: the opener's
// web view, from which a popup's view is made so that it shares the opener's
// web process, settings and website data.
class OpenerConfiguration final : public WebviewConfiguration {
 public:
  explicit OpenerConfiguration(WebKitWebView* opener) : opener_(GObjectRef<WebKitWebView>::retain(opener)) {}
  WebKitWebView* opener() const { return opener_.get(); }

 private:
  GObjectRef<WebKitWebView> opener_;
};

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  // Creates the window and its web view and starts loading the first page.
  static Result<std::shared_ptr<GtkWebWindow>> create(GtkBackend& backend, WindowSpec spec);
  ~GtkWebWindow() override;
  GtkWebWindow(const GtkWebWindow&) = delete;
  GtkWebWindow& operator=(const GtkWebWindow&) = delete;

  // nullptr once the window has been destroyed.
  WebKitWebView* web_view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  // The view this window's view was made from (popups), or nullptr.
  WebKitWebView* opener_view() const;
  // The origin fixed from the first URL; the asset scheme answers this window with it.
  const std::string& origin() const { return origin_; }
  const DownloadHandler& download_handler() const { return spec_.on_download; }
  // Puts the application's menu bar at the top of the window.
  void set_menubar(GMenuModel* model);

  // ---- Window ----
  const std::string& label() const override { return spec_.label; }
  Result<void> show() override;
  Result<void> set_focus() override;
  Result<void> unminimize() override;
  Result<void> close() override;
  Result<bool> is_focused() const override;
  Result<url::Url> current_url() const override;
  Result<void> eval_script(const std::string& script) override;
  Result<void> reload() override;
  Result<void> load_url(const url::Url& target) override;
  Result<void> load_script_page(const url::Url& address, const std::string& script) override;
  Result<void> print() override;
  Result<void> set_zoom(double factor) override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_resizable() const override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  double scale_factor() const override;
  void add_event_handler(WindowEventHandler handler) override;

 private:
  GtkWebWindow(GtkBackend& backend, WindowSpec spec);
  Result<void> build();
  // A new settings object for this window's view (the caller owns it).
  WebKitSettings* new_settings() const;
  Result<void> alive(const char* operation) const;
  void emit(const WindowEvent& event);
  int menubar_height() const;
  void resize_inner(int logical_width, int logical_height);
  void connect_signals();

  // GTK and WebKit signal handlers; `self` is the window.
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
  static void on_view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_ready_to_show(WebKitWebView*, gpointer self);
  static void on_close_requested(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);

  gboolean decide_navigation(WebKitPolicyDecision* decision);
  gboolean decide_response(WebKitPolicyDecision* decision);

  GtkBackend& backend_;
  WindowSpec spec_;
  std::string origin_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menubar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<WindowEventHandler> event_handlers_;
  // The last address the view reported: WebKit forgets it when the page's
  // process ends, the window does not.
  std::string last_uri_;
  // From the end of the page's process until the next load starts.
  bool page_process_ended_ = false;
  // The inner size asked for, in logical points; what inner_size() reports until
  // the view has its first allocation.
  int wanted_width_ = 0;
  int wanted_height_ = 0;
  bool allocated_ = false;
  bool focus_when_mapped_ = false;
  PhysicalSize last_size_{};
  std::optional<PhysicalPosition> last_position_;
  GdkWindowState state_{};
  // What the program asked for and the window has not yet been seen to reach;
  // a state stays asked for until the window leaves it.
  std::optional<PhysicalPosition> requested_position_;
  std::optional<PhysicalSize> requested_size_;
  GdkWindowState requested_state_{};
};

}  // namespace orvel::platform::gtk
