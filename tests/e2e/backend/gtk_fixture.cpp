#include "gtk_fixture.h"

#include "assets/asset_table.h"
#include "config/context.h"
#include "platform/gtk/gtk_backend.h"

namespace orvel::testing {

GtkTestApp& GtkTestApp::get() {
  // Never destroyed: taking GTK down at process exit gains nothing.
  static GtkTestApp* instance = new GtkTestApp();
  return *instance;
}

GtkTestApp::GtkTestApp() {
  auto backend = platform::gtk::make_backend();
  backend_ = static_cast<platform::gtk::GtkBackend*>(backend.get());
  auto context = std::make_shared<const config::Context>(config::generated_context(assets::page_asset_table()));
  platform::AppBuilder builder;
  builder.on_menu_event([this](platform::App&, const std::string& id) { menu_events.push_back(id); });
  auto built = builder.build(std::move(backend), context);
  if (!built) throw std::runtime_error("the GTK application cannot be built: " + built.error().message);
  app_ = std::move(*built);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A periodic wake-up, so that the loop looks at `done` even when nothing happens.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

void pump_for(std::chrono::milliseconds duration) {
  auto until = std::chrono::steady_clock::now() + duration;
  pump_until([&] { return std::chrono::steady_clock::now() >= until; }, duration + 1s);
}

namespace {

struct Evaluation {
  bool done = false;
  std::optional<std::string> value;
};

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
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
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

std::shared_ptr<platform::gtk::GtkWebWindow> as_gtk(const std::shared_ptr<platform::Window>& window) {
  return std::dynamic_pointer_cast<platform::gtk::GtkWebWindow>(window);
}

void GtkWindowTest::TearDown() {
  for (auto& window : backend().windows()) (void)window->close();
  pump_until([&] { return backend().windows().empty(); });
  // Let the web processes settle before the next test opens its windows.
  pump_for(50ms);
}

std::shared_ptr<platform::gtk::GtkWebWindow> GtkWindowTest::open(platform::WindowSpec spec) {
  auto finished = std::make_shared<bool>(false);
  auto on_load = spec.on_page_load;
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
  EXPECT_TRUE(pump_until([&] { return *finished; })) << "the first page did not finish loading";
  return as_gtk(*built);
}

}  // namespace orvel::testing
