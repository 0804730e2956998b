#include "platform/gtk/gtk_backend.h"

#include <algorithm>

#include "config/context.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/deferred_theme.h"
#include "platform/gtk/download_signals.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"
#include "platform/gtk/menu_renderer.h"
#include "platform/gtk/message_dialog.h"
#include "platform/gtk/open_dialogs.h"
#include "platform/gtk/render_device.h"
#include "platform/gtk/website_data.h"

namespace orvel::platform::gtk {

std::unique_ptr<platform::Backend> make_backend() {
  bool gpu = has_render_node();
  // Without a GPU render node WebKit's DMA-BUF renderer would draw through
  // software GL, and setting that up keeps the UI process busy for most of a
  // second before the first web process can even start; the shared-memory
  // renderer draws the same pages without it. Set before the program has
  // threads of its own and before WebKit reads it; a value set by the user stands.
  if (!gpu) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  return std::make_unique<GtkBackend>(gpu, DeferredTheme::begin());
}

GtkBackend::GtkBackend(bool gpu_compositing, DeferredTheme theme)
    : main_thread_(std::this_thread::get_id()), gpu_compositing_(gpu_compositing), theme_(theme) {}

// The windows and the application are left to the end of the process: taking
// them down would run window handlers after the program has finished.
GtkBackend::~GtkBackend() {
  for (auto& window : windows_) g_signal_handlers_disconnect_by_data(window->gtk_window(), window.get());
}

Result<void> GtkBackend::init(App& app) {
  app_ = &app;
  // GDK drops the startup notification's id from the environment as it opens
  // the display, and the theme its variable: both before the signal watch,
  // WebKit or a facility starts a thread.
  if (!gtk_init_check(nullptr, nullptr)) return fail("GTK cannot open the display");
  theme_.settle();

  // WebKit first: its web process takes longer to start than everything the
  // shell still does before its window exists, so it is started as soon as its
  // context exists, ready for the start page, and comes up while the shell
  // sets the rest up. What the context still needs (the cookie database, the
  // internal scheme, the download signals) matters only once a page makes a
  // request, which the empty page that starts the process does not.
  const std::string& identifier = app.context().config.identifier;
  auto context = persistent_web_context(identifier);
  if (!context) return Unexpected<Error>{context.error()};
  web_context_ = std::move(*context);
  start_web_process();
  theme_.load();
  keep_cookies_on_disk(web_context_.get(), identifier);
  register_asset_scheme(*this, web_context_.get());
  connect_download_signals(*this, web_context_.get());

  // The shell runs its own single-instance hand-off, so GApplication's is off;
  // the id names the program to a session manager. Registering (a round trip
  // to the session bus) waits for the first window, which asks for its page
  // first.
  const char* id = g_application_id_is_valid(identifier.c_str()) ? identifier.c_str() : nullptr;
  application_ = GObjectRef<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
  // The loop's start activates the application, whose first window is up by then.
  g_signal_connect(application_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  session_end_.watch(application_.get(), [this] { app_->exit(0); });
  menus_ = std::make_unique<MenuRenderer>(*this);
  return {};
}

// WebKit starts a web process only when a view first loads a page: a view of
// no window loads an empty page now, so that the process is up by the time
// the first window's view, made related to it, loads the start page.
void GtkBackend::start_web_process() {
  auto settings = GObjectRef<WebKitSettings>::adopt(new_view_settings());
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "settings", settings.get(), nullptr));
  warm_view_ = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  webkit_web_view_load_uri(view, "about:blank");
}

Result<GtkApplication*> GtkBackend::registered_application() {
  if (g_application_get_is_registered(G_APPLICATION(application_.get()))) return application_.get();
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("the GTK application cannot be registered: " + message);
  }
  if (GMenuModel* model = menubar()) gtk_application_set_menubar(application_.get(), model);
  return application_.get();
}

WebKitSettings* GtkBackend::new_view_settings() const {
  WebKitSettings* settings = webkit_settings_new();
  if (!gpu_compositing_) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

GtkWidget* GtkBackend::new_web_view(WebKitSettings* settings) {
  if (!warm_view_) {
    return GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "settings", settings, nullptr));
  }
  // The empty page goes; its process stays with the new view.
  auto warm = std::move(warm_view_);
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", warm.get(), "settings", settings, nullptr));
}

void GtkBackend::post(std::function<void()> job) {
  // An idle source on the default context: always queued, never run in place,
  // and safe to add from any thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(job)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(WindowSpec spec) {
  if (!application_) return fail("the window layer is not initialised");
  if (window_by_label(spec.label)) return fail("a window labelled " + spec.label + " already exists");
  auto window = GtkWebWindow::create(*this, std::move(spec));
  if (!window) return Unexpected<Error>{window.error()};
  windows_.push_back(*window);
  menus_->add_window_actions(**window);
  return std::shared_ptr<Window>(*window);
}

std::vector<std::shared_ptr<Window>> GtkBackend::windows() const { return {windows_.begin(), windows_.end()}; }

std::shared_ptr<GtkWebWindow> GtkBackend::window_for_view(WebKitWebView* view) const {
  if (!view) return nullptr;
  for (auto& window : windows_) {
    if (window->web_view() == view) return window;
  }
  return nullptr;
}

std::shared_ptr<GtkWebWindow> GtkBackend::window_by_label(std::string_view label) const {
  for (auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

void GtkBackend::forget_window(const GtkWebWindow& window) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == &window; }),
                 windows_.end());
}

GMenuModel* GtkBackend::menubar() const { return menus_ ? menus_->model() : nullptr; }

Result<InstalledMenu> GtkBackend::install_menu(const MenuBar& bar) {
  if (!menus_) return fail("the window layer is not initialised");
  auto installed = menus_->install(bar);
  if (!installed) return installed;
  for (auto& window : windows_) window->set_menubar(menus_->model());
  return installed;
}

void GtkBackend::show_dialog(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) {
  GtkWindow* parent = nullptr;
  if (dialog.parent_label) {
    if (auto window = window_by_label(*dialog.parent_label)) parent = window->gtk_window();
  }
  show_message_dialog(parent, std::move(dialog), std::move(on_answer));
}

std::vector<Monitor> GtkBackend::monitors() const {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    monitors.push_back(Monitor{
        model ? model : "monitor-" + std::to_string(i),
        {area.x * scale, area.y * scale},
        {static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)},
        static_cast<double>(scale),
    });
  }
  return monitors;
}

// GApplication's own run: it registers the application unless the first
// window already did, runs the loop until the program quits and then shuts
// the application down, where GTK hands what the program copied to the
// desktop's clipboard manager. The program ends when it asks to, not when its
// last window closes.
int GtkBackend::run_event_loop() {
  g_application_hold(G_APPLICATION(application_.get()));
  g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  loop_ended_ = true;
  return exit_code_;
}

// From any thread. The loop that sees the job may be a dialog's own (the print
// dialog runs one): the job ends it first, then the application's.
bool GtkBackend::request_exit(int code) {
  if (loop_ended_ || !application_) return false;
  exit_code_ = code;
  post([this] { end_event_loop(); });
  return true;
}

void GtkBackend::end_event_loop() {
  session_end_.stop_watching_signals();
  cancel_open_dialogs();
  g_application_quit(G_APPLICATION(application_.get()));
}

// Automatic window tabs are a macOS feature; GTK windows never group themselves.
void GtkBackend::disable_automatic_window_tabbing() {}

}  // namespace orvel::platform::gtk
