#pragma once
// The test process's one application on the real GTK window layer, and helpers
// that run its main loop until something has happened.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local_http_server.h"
#include "navigation/launcher_script.h"
#include "platform/app.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"

namespace orvel::testing {

using namespace std::chrono_literals;

class GtkTestApp {
 public:
  // Built on first use, on the calling (main) thread, and kept to the end of the process.
  static GtkTestApp& get();
  platform::App& app() { return *app_; }
  platform::gtk::GtkBackend& backend() { return *backend_; }
  // Each menu event's id, and the label of the window the user was in then ("" for none).
  std::vector<std::string> menu_events;
  std::vector<std::string> menu_event_windows;
  // Stands in for the system's opener of links: every URL handed to the
  // system is recorded there, and no browser ever starts.
  const LauncherScript& system_opener() const { return *system_opener_; }

 private:
  GtkTestApp();
  std::unique_ptr<LauncherScript> system_opener_;
  std::unique_ptr<platform::App> app_;
  platform::gtk::GtkBackend* backend_ = nullptr;
};

// While it lives, WebKit reaches https URLs through `site` (an HTTPS site of
// LocalHttpServer, acting as the proxy) and trusts its certificate for its host.
class HttpsThrough {
 public:
  explicit HttpsThrough(const LocalHttpServer& site);
  ~HttpsThrough();
  HttpsThrough(const HttpsThrough&) = delete;
  HttpsThrough& operator=(const HttpsThrough&) = delete;
};

// Runs the main loop until `done` holds or `timeout` passes; returns whether it holds.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
void pump_for(std::chrono::milliseconds duration);

// The value of a script as text, or none when it throws or yields nothing.
std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script);
// The same for the body of an async function ("await" allowed; end with "return").
std::optional<std::string> evaluate_async(WebKitWebView* view, const std::string& body);

// Runs a program (found on PATH) to its end while the main loop keeps running,
// so that windows handle what it does to them; true when it exits with 0.
bool run_while_pumping(const std::vector<std::string>& argv);

// The web page processes WebKit started for this test process.
std::vector<int> web_page_processes();

std::shared_ptr<platform::gtk::GtkWebWindow> as_gtk(const std::shared_ptr<platform::Window>& window);

// Closes every window a test left open.
class GtkWindowTest : public ::testing::Test {
 protected:
  platform::App& app() { return GtkTestApp::get().app(); }
  platform::gtk::GtkBackend& backend() { return GtkTestApp::get().backend(); }
  void TearDown() override;
  // Builds and waits until the first page has finished loading.
  std::shared_ptr<platform::gtk::GtkWebWindow> open(platform::WindowSpec spec);
};

}  // namespace orvel::testing
