#pragma once
// An in-memory window: it records what the shell did to it, and tests drive the
// webview's side (navigations, new-window requests, loads, downloads, events).
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"

namespace orvel::platform::headless {

class HeadlessBackend;

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(HeadlessBackend& backend, WindowSpec spec);

  // ---- what the shell asked for ----
  const WindowSpec& spec() const { return spec_; }
  bool visible() const { return visible_; }
  bool closed() const { return closed_; }
  double zoom() const { return zoom_; }
  int reload_count() const { return reloads_; }
  int print_count() const { return prints_; }
  const std::vector<std::string>& evaluated_scripts() const { return scripts_; }
  // What load_url and load_script_page were asked to load, in order.
  const std::vector<url::Url>& loaded_urls() const { return loaded_urls_; }
  struct ScriptPage {
    url::Url address;
    std::string script;
  };
  const std::vector<ScriptPage>& script_pages() const { return script_pages_; }
  std::optional<PhysicalPosition> position() const { return position_; }

  // ---- the webview's and the user's side ----
  // Asks the navigation handler; when it allows, the page loads: Started and
  // Finished reach the page-load handler. Returns the handler's answer.
  bool navigate(const url::Url& target);
  // Sets the page without asking anyone (e.g. the first page).
  void set_current_url(std::optional<url::Url> current) { current_ = std::move(current); }
  std::shared_ptr<Window> request_new_window(const url::Url& target, NewWindowRequest request = {});
  bool download(DownloadEvent& event);
  void emit(const WindowEvent& event);
  // The page's process ends: scripts fail until the next load, and the
  // page-process handler is told.
  void end_page_process();
  void set_focused(bool focused) { focused_ = focused; }
  void set_minimized(bool minimized) { minimized_ = minimized; }
  void set_maximized(bool maximized) { maximized_ = maximized; }
  // Operations named here fail from now on ("show", "set_focus", "current_url", "eval_script", ...).
  void fail_operation(std::string operation) { failing_.insert(std::move(operation)); }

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
  double scale_factor() const override { return 1.0; }
  void add_event_handler(WindowEventHandler handler) override;

 private:
  Result<void> check(const char* operation) const;

  HeadlessBackend& backend_;
  WindowSpec spec_;
  std::optional<url::Url> current_;
  std::vector<WindowEventHandler> event_handlers_;
  std::vector<std::string> scripts_;
  std::vector<url::Url> loaded_urls_;
  std::vector<ScriptPage> script_pages_;
  bool page_process_ended_ = false;
  std::set<std::string> failing_;
  std::optional<PhysicalPosition> position_;
  PhysicalSize size_;
  bool visible_ = false;
  bool focused_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool closed_ = false;
  double zoom_ = 1.0;
  int reloads_ = 0;
  int prints_ = 0;
};

}  // namespace orvel::platform::headless
