/*
 * Sets up one GTK application shared by the whole test process and gives tests ways to spin the
 * default GLib main context until a condition holds. pump_until is the core: evaluate,
 * evaluate_async, run_while_pumping and the fixture's open and TearDown each start asynchronous
 * work, then pump until a flag set by a callback flips, so they must all run on the thread that
 * owns that context. GtkTestApp records menu events and sends external opens to a LauncherScript.
 * HttpsThrough and GtkWindowTest reach the same instance through get().
 */
#include "gtk_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assets/asset_table.h"
#include "config/context.h"
#include "navigation/external_open.h"
#include "platform/gtk/gtk_backend.h"
#include "test_site_trust.h"

namespace orvel::testing {

GtkTestApp& GtkTestApp::get() {
  // Never destroyed: taking GTK down at process exit gains nothing.
  static GtkTestApp* instance = new GtkTestApp();
  return *instance;
}

// system_opener_ is set in the initialiser list, before the body runs, so its path exists when the
// ExternalLauncher below is built from it.
GtkTestApp::GtkTestApp() : system_opener_(std::make_unique<LauncherScript>()) {
  auto backend = platform::gtk::make_backend();
  // The typed pointer is kept before `backend` is moved into build below, after which the local
  // unique_ptr no longer holds it.
  backend_ = static_cast<platform::gtk::GtkBackend*>(backend.get());
  auto context = std::make_shared<const config::Context>(config::generated_context(assets::page_asset_table()));
  platform::AppBuilder builder;
  // Both vectors grow together, so entry i of menu_events pairs with entry i of
  // menu_event_windows. An event with no current window records "".
  builder.on_menu_event([this](platform::App& app, const std::string& id) {
    menu_events.push_back(id);
    auto window = app.window_user_is_in();
    menu_event_windows.push_back(window ? window->label() : "");
  });
  builder.manage(std::make_shared<navigation::ExternalLauncher>(
      navigation::ExternalLauncher{{system_opener_->path().string()}}));
  auto built = builder.build(std::move(backend), context);
  // The exception leaves get() while the function-local static is still uninitialised, so a later
  // get() tries the construction again.
  if (!built) throw std::runtime_error("the GTK application cannot be built: " + built.error().message);
  app_ = std::move(*built);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A periodic wake-up, so that the loop looks at `done` even when nothing happens.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // `done` is checked before any iteration, so a condition that already holds returns at once
  // without blocking.
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  // Removing the tick keeps repeated calls from piling up wake-ups.
  g_source_remove(tick);
  return held;
}

void pump_for(std::chrono::milliseconds duration) {
  auto until = std::chrono::steady_clock::now() + duration;
  // The timeout is one second longer than the wait, so the deadline never ends it first. For
  // example, pump_for(50ms) gets a timeout of 1050 ms.
  pump_until([&] { return std::chrono::steady_clock::now() >= until; }, duration + 1s);
}

namespace {

struct Evaluation {
  bool done = false;
  std::optional<std::string> value;
};

// Takes over the reference to `value` and releases it. Undefined or null yields no text. `done` is
// set in every case, so a waiting pump also ends on failure.
void take_value(JSCValue* value, Evaluation& evaluation) {
  if (value && !jsc_value_is_undefined(value)) {
    gchar* text = jsc_value_to_string(value);
    evaluation.value = text;
    g_free(text);
  }
  if (value) g_object_unref(value);
  evaluation.done = true;
}

}  // namespace

std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script) {
  Evaluation evaluation;
  // The callback writes into the Evaluation on this stack frame, and the pump below waits on its
  // `done` flag.
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // The error is discarded. A script that throws gives a null value and so an empty result.
        g_clear_error(&error);
        take_value(value, *static_cast<Evaluation*>(data));
      },
      &evaluation);
  pump_until([&] { return evaluation.done; });
  return evaluation.value;
}

std::optional<std::string> evaluate_async(WebKitWebView* view, const std::string& body) {
  Evaluation evaluation;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        g_clear_error(&error);
        take_value(value, *static_cast<Evaluation*>(data));
      },
      &evaluation);
  pump_until([&] { return evaluation.done; });
  return evaluation.value;
}

bool run_while_pumping(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  // g_spawn_async wants non-const pointers. They point into `argv`, which outlives the call, and
  // the array ends with the required null.
  for (auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  GPid pid = 0;
  // DO_NOT_REAP_CHILD leaves the child for the watch below to collect its exit status.
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                     &error)) {
    ADD_FAILURE() << argv.front() << ": " << (error ? error->message : "cannot start");
    g_clear_error(&error);
    return false;
  }
  struct Exit {
    bool done = false;
    gint status = 0;
  } exit;
  // The watch fires from the main loop, so only pumping delivers the status. It also closes the
  // pid.
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        *static_cast<Exit*>(data) = {true, status};
        g_spawn_close_pid(child);
      },
      &exit);
  // On timeout the child is left running and the call reports failure.
  if (!pump_until([&] { return exit.done; })) return false;
  return g_spawn_check_wait_status(exit.status, nullptr);
}

std::vector<int> web_page_processes() {
  std::vector<int> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only entries named by digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...; the command name is cut to 15 characters.
    auto open = line.find('(');
    auto close = line.rfind(')');
    // rfind is used because the command can itself contain ')'. In "123 (WebKitWebProces) S 456
    // …", close + 4 skips ") S " and lands on the parent pid 456.
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
    std::string command = line.substr(open + 1, close - open - 1);
    int parent = std::atoi(line.c_str() + close + 4);
    if (parent == ::getpid() && command.rfind("WebKitWebProces", 0) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

HttpsThrough::HttpsThrough(const LocalHttpServer& site) {
  // Throwing here means no object exists when routing fails, so the destructor's undo never runs
  // for it.
  auto routed = reach_through(GtkTestApp::get().backend().web_context(), site);
  if (!routed) throw std::runtime_error(routed.error().message);
}

HttpsThrough::~HttpsThrough() { stop_reaching_through(GtkTestApp::get().backend().web_context()); }

std::shared_ptr<platform::gtk::GtkWebWindow> as_gtk(const std::shared_ptr<platform::Window>& window) {
  return std::dynamic_pointer_cast<platform::gtk::GtkWebWindow>(window);
}

void GtkWindowTest::TearDown() {
  // Close results are ignored. The pump then waits, up to the default 20 s, for the backend to
  // drop every window.
  for (auto& window : backend().windows()) (void)window->close();
  pump_until([&] { return backend().windows().empty(); });
  // Let the web processes settle before the next test opens its windows.
  pump_for(50ms);
}

std::shared_ptr<platform::gtk::GtkWebWindow> GtkWindowTest::open(platform::WindowSpec spec) {
  auto finished = std::make_shared<bool>(false);
  auto on_load = spec.on_page_load;
  // The wrapper runs the caller's callback first, then marks Finished. `finished` is shared so the
  // wrapper can outlive this call.
  spec.on_page_load = [finished, on_load](platform::Window& window, platform::PageLoadPhase phase,
                                          const url::Url& page) {
    if (on_load) on_load(window, phase, page);
    if (phase == platform::PageLoadPhase::Finished) *finished = true;
  };
  auto built = app().build_window(std::move(spec));
  if (!built) {
    ADD_FAILURE() << built.error().message;
    return nullptr;
  }
  // On timeout the failure is recorded but the window is still returned.
  EXPECT_TRUE(pump_until([&] { return *finished; })) << "the first page did not finish loading";
  return as_gtk(*built);
}

}  // namespace orvel::testing
