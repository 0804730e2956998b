#pragma once
// The GTK application, its event loop and the registry of web view windows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/backend.h"
#include "platform/gtk/deferred_theme.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/session_end.h"

namespace orvel::platform::gtk {

class GtkWebWindow;
class MenuRenderer;

class GtkBackend final : public Backend {
 public:
  // Whether web views composite on the GPU: only on a machine with a render node.
  GtkBackend(bool gpu_compositing, DeferredTheme theme);
  ~GtkBackend() override;

  Result<void> init(App& app) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void post(std::function<void()> job) override;

  Result<std::shared_ptr<Window>> create_window(WindowSpec spec) override;
  std::vector<std::shared_ptr<Window>> windows() const override;
  Result<InstalledMenu> install_menu(const MenuBar& bar) override;
  void show_dialog(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) override;
  std::vector<Monitor> monitors() const override;

  int run_event_loop() override;
  bool request_exit(int code) override;

  void disable_automatic_window_tabbing() override;
  void announce_download_finished(const std::filesystem::path& path) override;
  Result<void> reveal_in_file_manager(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> downloads_folder() const override;

  // ---- for the other parts of the window layer (main thread) ----
  App& app() { return *app_; }
  GtkApplication* application() const { return application_.get(); }
  // The application registered (done the first time a window joins it): a
  // window can join it only then.
  Result<GtkApplication*> registered_application();
  WebKitWebContext* web_context() const { return web_context_.get(); }
  // New settings for a web view, drawing as this machine can (the caller owns them).
  WebKitSettings* new_view_settings() const;
  // A web view for a window that is not a popup. The first one shares the web
  // process started while the window layer was initialised; later ones start
  // their own. The settings go in while the view is constructed.
  GtkWidget* new_web_view(WebKitSettings* settings);
  // The installed menu bar, or nullptr before one is installed.
  GMenuModel* menubar() const;
  std::shared_ptr<GtkWebWindow> window_for_view(WebKitWebView* view) const;
  std::shared_ptr<GtkWebWindow> window_by_label(std::string_view label) const;
  std::vector<std::shared_ptr<GtkWebWindow>> web_windows() const { return windows_; }
  // Called by a window whose GTK window is being destroyed.
  void forget_window(const GtkWebWindow& window);

 private:
  void start_web_process();
  // Main thread: what ending the event loop takes, from whatever loop runs.
  void end_event_loop();

  App* app_ = nullptr;
  std::thread::id main_thread_;
  GObjectRef<GtkApplication> application_;
  GObjectRef<WebKitWebContext> web_context_;
  // Holds the early web process until the first window's view takes it over.
  GObjectRef<WebKitWebView> warm_view_;
  std::vector<std::shared_ptr<GtkWebWindow>> windows_;
  std::unique_ptr<MenuRenderer> menus_;
  SessionEnd session_end_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> loop_ended_{false};
  bool gpu_compositing_;
  DeferredTheme theme_;
};

}  // namespace orvel::platform::gtk
