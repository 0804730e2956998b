#pragma once
// A running application on the in-memory window layer with the test edition's
// Shell, a stand-in for the system launcher and a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "shell/shell.h"
#include "navigation/external_open.h"
#include "navigation/fake_clock.h"
#include "navigation/launcher_script.h"
#include "navigation/test_policy.h"
#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "windows/portal_window.h"

namespace orvel::testing {

class HeadlessShell : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = std::make_shared<Shell>(test_flavour(), test_catalogue(), test_policy(), "https://doctor.orvel.example",
                                    "/", "1.0.0");
    auto backend_owner = std::make_unique<platform::headless::HeadlessBackend>();
    backend = backend_owner.get();
    auto built = platform::AppBuilder()
                     .manage(shell)
                     // Links meant for the system go to the recording script, never to a real browser.
                     .manage(std::make_shared<navigation::ExternalLauncher>(
                         navigation::ExternalLauncher{{launcher.path().string()}}))
                     .build(std::move(backend_owner), nullptr, clock, std::make_shared<platform::Runtime>(2, 2));
    ASSERT_TRUE(built.ok()) << built.error().message;
    app = std::move(built).value();
  }

  void TearDown() override {
    settle();
    app.reset();
  }

  // Pumps the main-thread queue until every task on the runtime has finished.
  void settle() {
    if (!app) return;
    std::atomic<bool> idle = false;
    std::thread waiter([&] {
      app->runtime().wait_idle();
      idle = true;
      app->post([] {});  // wakes the pump
    });
    backend->pump_until([&] { return idle.load(); }, std::chrono::seconds(10));
    waiter.join();
  }

  // The main window as setup builds it.
  std::shared_ptr<platform::headless::HeadlessWindow> open_main_window() {
    auto spec = windows::build_portal_window(*app, shell, "main", platform::FirstUrl::app("index.html?mode=start"),
                                             1440, 900, 1024, 700);
    spec.visible = false;
    spec.centred = true;
    auto built = app->build_window(std::move(spec));
    EXPECT_TRUE(built.ok());
    return backend->window("main");
  }

  // Waits for a window the runtime is building.
  std::shared_ptr<platform::headless::HeadlessWindow> wait_for_window(const std::string& label) {
    backend->pump_until([&] { return backend->window(label) != nullptr; });
    return backend->window(label);
  }

  static url::Url parse(std::string_view text) { return url::Url::parse(text).value(); }

  LauncherScript launcher;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<Shell> shell;
  platform::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;
};

}  // namespace orvel::testing
