#pragma once
// A running application on the in-memory window layer with the test edition's
// Shell, a real Downloads folder in a throw-away home, and one window ("main")
// carrying the download handler.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "shell/shell.h"
#include "downloads/download_handler.h"
#include "navigation/test_policy.h"
#include "platform/app.h"
#include "platform/headless/headless_backend.h"

namespace orvel::testing {

class DownloadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvel-downloads-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    home = root / "home";
    downloads = root / "Downloads";
    if (const char* old = std::getenv("HOME")) old_home = old;
    ::setenv("HOME", home.c_str(), 1);

    shell = std::make_shared<Shell>(test_flavour(), test_catalogue(), test_policy(), kPortal, "/", "1.0.0");
    auto backend_owner = std::make_unique<platform::headless::HeadlessBackend>();
    backend = backend_owner.get();
    backend->set_downloads_folder(downloads);
    auto built = platform::AppBuilder().manage(shell).build(std::move(backend_owner), nullptr,
                                                            std::make_shared<platform::SystemClock>(),
                                                            std::make_shared<platform::Runtime>(2, 2));
    ASSERT_TRUE(built.ok()) << built.error().message;
    app = std::move(built).value();
    window = open_window("main");
  }

  void TearDown() override {
    settle();
    app.reset();
    if (old_home) {
      ::setenv("HOME", old_home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  std::shared_ptr<platform::headless::HeadlessWindow> open_window(const std::string& label) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.on_download = downloads::make_download_handler(*app, shell);
    EXPECT_TRUE(app->build_window(std::move(spec)).ok());
    return backend->window(label);
  }

  // Pumps the main-thread queue until every task on the runtime has finished,
  // closing with Cancel any dialog a result task still waits on.
  void settle() {
    if (!app) return;
    std::atomic<bool> idle = false;
    std::thread waiter([&] {
      app->runtime().wait_idle();
      idle = true;
      app->post([] {});  // wakes the pump
    });
    while (!idle) {
      backend->pump_until([&] { return idle.load() || backend->dialog_count() > 0; }, std::chrono::seconds(10));
      for (auto& dialog : backend->take_dialogs()) dialog.on_answer(platform::DialogAnswer::cancel());
    }
    waiter.join();
    backend->pump();  // what the finished tasks posted last
  }

  struct Requested {
    bool allowed;
    std::filesystem::path destination;
  };
  // The webview asks to download `url_text`, proposing `proposed` in its own default place.
  Requested request(const std::string& url_text, const std::string& proposed = "report.pdf",
                    platform::headless::HeadlessWindow* from = nullptr) {
    platform::DownloadEvent event =
        platform::DownloadRequested{url::Url::parse(url_text).value(), root / "webview-default" / proposed};
    bool allowed = (from ? from : window.get())->download(event);
    return {allowed, std::get<platform::DownloadRequested>(event).destination};
  }

  // The webview reports the end of a download of `url_text`.
  bool finish(const std::string& url_text, bool success, std::optional<std::filesystem::path> path = std::nullopt,
              platform::headless::HeadlessWindow* from = nullptr) {
    platform::DownloadEvent event = platform::DownloadFinished{url::Url::parse(url_text).value(), std::move(path), success};
    return (from ? from : window.get())->download(event);
  }

  // The dialogs the result tasks have shown by now, waiting for `count` of them.
  std::vector<platform::headless::PendingDialog> wait_for_dialogs(std::size_t count) {
    backend->pump_until([&] { return backend->dialog_count() >= count; });
    return backend->take_dialogs();
  }

  static void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

  std::filesystem::path pending_front(const std::string& url_text) {
    return shell->pending_downloads.with([&](PendingDownloads& pending) { return pending.at(url_text).front(); });
  }

  std::filesystem::path root, home, downloads;
  std::optional<std::string> old_home;
  std::shared_ptr<Shell> shell;
  platform::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;
  std::shared_ptr<platform::headless::HeadlessWindow> window;
};

}  // namespace orvel::testing
