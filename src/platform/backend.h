#pragma once
// The window layer behind the seam: `gtk` for real windows, `headless` for tests.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace orvel::platform {

class App;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once while the application is built, after the facilities are set up
  // and before they start their threads (Facility::on_ready). `post` is usable
  // before it.
  virtual Result<void> init(App& app) = 0;

  virtual bool is_main_thread() const = 0;
  // Queues `job` for the main thread; safe from any thread.
  virtual void post(std::function<void()> job) = 0;

  // Main thread only.
  virtual Result<std::shared_ptr<Window>> create_window(WindowSpec spec) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() const = 0;
  virtual Result<InstalledMenu> install_menu(const MenuBar& bar) = 0;
  virtual void show_dialog(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) = 0;
  virtual std::vector<Monitor> monitors() const = 0;

  // Runs the event loop on the calling (main) thread until an exit is requested;
  // returns the exit code.
  virtual int run_event_loop() = 0;
  // Ends the event loop with `code` (the GTK layer first answers its open
  // dialogs Cancel, which ends a dialog's own loop); false when the loop no
  // longer takes requests. Safe from any thread.
  virtual bool request_exit(int code) = 0;

  // Services of the operating system.
  virtual void disable_automatic_window_tabbing() = 0;
  virtual void announce_download_finished(const std::filesystem::path& path) = 0;
  virtual Result<void> reveal_in_file_manager(const std::filesystem::path& path) = 0;
  virtual std::optional<std::filesystem::path> downloads_folder() const = 0;
};

}  // namespace orvel::platform
