#pragma once
// A headless application with the Shell of the doctor edition, the update
// state and an updater section that points at the suite's HTTPS feed. The
// test thread is the application's main thread.
#include <future>
#include <memory>

#include "shell/shell.h"
#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "updates/check_for_updates.h"
#include "updates/feed_fixture.h"
#include "updates/test_context.h"
#include "updates/update_state.h"

namespace orvel::testing {

class UpdateAppTest : public FeedTest {
 protected:
  // Builds the application; `clock` replaces the system clock when given.
  void build_app(std::vector<std::string> endpoints, std::shared_ptr<platform::Clock> clock = nullptr) {
    platform::AppBuilder builder;
    catalogue::Flavour flavour{"doctor", "Orvel Doctor", "com.example.desktop.doctor", "https://doctor.example.com/",
                               {"https://doctor.example.com"}, {}};
    builder.manage(std::make_shared<Shell>(flavour, catalogue::Catalogue{{flavour}, {}, "", "", "", ""},
                                           navigation::NavigationPolicy{}, "https://doctor.example.com", "/",
                                           "1.0.0"));
    state = std::make_shared<updates::UpdateState>(installer, updates::LaunchRecord{executable(), {}});
    builder.manage(state);
    auto owned = std::make_unique<platform::headless::HeadlessBackend>();
    backend = owned.get();
    auto context = updater_context(settings(std::move(endpoints)));
    auto built = clock ? builder.build(std::move(owned), context, std::move(clock)) : builder.build(std::move(owned), context);
    ASSERT_TRUE(built);
    app = std::move(*built);
  }

  void open_main_window() {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.first_url = platform::FirstUrl::app("index.html");
    ASSERT_TRUE(app->build_window(std::move(spec)));
  }

  // Runs one check as the schedule and the menu do: a task on the runtime.
  std::shared_future<void> start_check(bool interactive) {
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    apply_routes();
    app->runtime().spawn([this, interactive, done] {
      try {
        updates::check_for_updates(*app, interactive);
        done->set_value();
      } catch (...) {
        done->set_exception(std::current_exception());
      }
      app->post([] {});  // wakes a main thread that waits for the end
    });
    return finished;
  }

  static bool is_ready(const std::shared_future<void>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // Pumps the main thread until the check shows a dialog, and takes it; a
  // check that ends first gives none.
  std::optional<platform::headless::PendingDialog> next_dialog(const std::shared_future<void>& check) {
    backend->pump_until([&] { return backend->dialog_count() > 0 || is_ready(check); }, std::chrono::seconds(20));
    auto dialogs = backend->take_dialogs();
    if (dialogs.empty()) return std::nullopt;
    EXPECT_EQ(dialogs.size(), 1u);
    return std::move(dialogs.front());
  }

  bool finishes(const std::shared_future<void>& check) {
    return backend->pump_until([&] { return is_ready(check); }, std::chrono::seconds(20));
  }

  void TearDown() override {
    if (app) app->runtime().wait_idle();
  }

  std::shared_ptr<updates::UpdateState> state;
  platform::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;
};

}  // namespace orvel::testing
