#pragma once
// The in-memory window layer. The thread that creates it is the main thread;
// tests pump its queue and read back windows, menus, dialogs and services used.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/backend.h"
#include "platform/headless/headless_window.h"

namespace orvel::platform::headless {

struct PendingDialog {
  MessageDialog dialog;
  std::function<void(DialogAnswer)> on_answer;
};

class HeadlessCheckItem final : public CheckMenuItem {
 public:
  HeadlessCheckItem(std::string id, bool checked) : id_(std::move(id)), checked_(checked) {}
  const std::string& id() const override { return id_; }
  Result<void> set_checked(bool checked) override;
  bool is_checked() const override { return checked_; }
  bool fail_updates = false;

 private:
  std::string id_;
  bool checked_;
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();

  // ---- test controls ----
  // Runs queued main-thread jobs until none is left; returns how many ran.
  std::size_t pump();
  // Pumps until `done` holds or `timeout` passes; returns whether it holds.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  std::shared_ptr<HeadlessWindow> window(std::string_view label) const;
  std::vector<PendingDialog> take_dialogs();
  std::size_t dialog_count() const;
  const std::optional<MenuBar>& installed_menu() const { return menu_; }
  std::shared_ptr<HeadlessCheckItem> check_item(const std::string& id) const;
  std::optional<int> exit_code() const { return exit_code_; }
  bool tabbing_disabled() const { return tabbing_disabled_; }
  const std::vector<std::filesystem::path>& announced_downloads() const { return announced_; }
  const std::vector<std::filesystem::path>& revealed_files() const { return revealed_; }
  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  void set_downloads_folder(std::optional<std::filesystem::path> folder) { downloads_ = std::move(folder); }
  // The next window creations fail (counted down).
  int fail_window_creations = 0;
  bool fail_menu_install = false;
  bool exit_refused = false;  // request_exit answers false, as after the loop ended

  // ---- Backend ----
  Result<void> init(App& app) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void post(std::function<void()> job) override;
  Result<std::shared_ptr<Window>> create_window(WindowSpec spec) override;
  std::vector<std::shared_ptr<Window>> windows() const override;
  Result<InstalledMenu> install_menu(const MenuBar& bar) override;
  void show_dialog(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) override;
  std::vector<Monitor> monitors() const override { return monitors_; }
  int run_event_loop() override;
  bool request_exit(int code) override;
  void disable_automatic_window_tabbing() override { tabbing_disabled_ = true; }
  void announce_download_finished(const std::filesystem::path& path) override { announced_.push_back(path); }
  Result<void> reveal_in_file_manager(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> downloads_folder() const override { return downloads_; }

  // Called by windows.
  // Removes the window from the registry; the caller keeps it alive while it finishes.
  std::shared_ptr<HeadlessWindow> window_destroyed(const HeadlessWindow& window);

 private:
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::condition_variable queue_changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::shared_ptr<HeadlessWindow>> windows_;
  std::vector<PendingDialog> dialogs_;
  std::optional<MenuBar> menu_;
  std::map<std::string, std::shared_ptr<HeadlessCheckItem>> check_items_;
  std::vector<Monitor> monitors_;
  std::optional<std::filesystem::path> downloads_;
  std::vector<std::filesystem::path> announced_;
  std::vector<std::filesystem::path> revealed_;
  std::optional<int> exit_code_;
  bool tabbing_disabled_ = false;
};

}  // namespace orvel::platform::headless
