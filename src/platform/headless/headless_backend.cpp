/*
 * In-memory backend that runs the App without a display. Windows, the menu, dialogs, revealed
 * paths and the exit code are kept in members a caller can inspect. Public fields such as
 * fail_window_creations, fail_menu_install and exit_refused inject failures. Jobs posted from any
 * thread go into a queue guarded by mutex_, which also guards the dialogs and the exit code. pump
 * and pump_until drain that queue, and run_event_loop runs it until request_exit sets an exit
 * code. Windows, check items and the menu are changed without the lock.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>

namespace orvel::platform::headless {

Result<void> HeadlessCheckItem::set_checked(bool checked) {
  if (fail_updates) return fail("injected failure: set_checked");
  checked_ = checked;
  return {};
}

// The constructing thread counts as the main thread, and there is one fake 1920x1200 monitor at
// scale 1.0.
HeadlessBackend::HeadlessBackend() : main_thread_(std::this_thread::get_id()) {
  monitors_.push_back(Monitor{"headless-0", {0, 0}, {1920, 1200}, 1.0});
}

Result<void> HeadlessBackend::init(App&) { return {}; }

void HeadlessBackend::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  queue_changed_.notify_all();
}

// Each job runs outside the lock, so a job may post more; those run in the same call, which
// returns only when the queue is empty.
std::size_t HeadlessBackend::pump() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
    ++ran;
  }
}

// Example: with a timeout of 100 ms, done false and nothing posted, it waits the full 100 ms,
// pumps once more and returns whatever done() says then.
bool HeadlessBackend::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // A false result means the deadline passed with the queue still empty.
    if (!queue_changed_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      lock.unlock();
      pump();
      return done();
    }
  }
}

std::shared_ptr<HeadlessWindow> HeadlessBackend::window(std::string_view label) const {
  for (auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

std::vector<PendingDialog> HeadlessBackend::take_dialogs() {
  std::lock_guard lock(mutex_);
  // The pending dialogs are handed over and the list is left empty, so each callback is given out
  // only once.
  return std::exchange(dialogs_, {});
}

std::size_t HeadlessBackend::dialog_count() const {
  std::lock_guard lock(mutex_);
  return dialogs_.size();
}

std::shared_ptr<HeadlessCheckItem> HeadlessBackend::check_item(const std::string& id) const {
  auto it = check_items_.find(id);
  return it == check_items_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<Window>> HeadlessBackend::create_window(WindowSpec spec) {
  // Counts down, so a value of 2 makes the next two calls fail and the third succeed.
  if (fail_window_creations > 0) {
    --fail_window_creations;
    return fail("injected failure: create_window");
  }
  auto window = std::make_shared<HeadlessWindow>(*this, std::move(spec));
  windows_.push_back(window);
  return std::shared_ptr<Window>(window);
}

std::vector<std::shared_ptr<Window>> HeadlessBackend::windows() const {
  return {windows_.begin(), windows_.end()};
}

Result<InstalledMenu> HeadlessBackend::install_menu(const MenuBar& bar) {
  if (fail_menu_install) return fail("injected failure: install_menu");
  InstalledMenu installed;
  // Check items from an earlier install drop out of the lookup; if ids repeat, the later item
  // replaces the earlier one in both maps.
  check_items_.clear();
  for (auto& submenu : bar.submenus) {
    for (auto& entry : submenu.entries) {
      if (auto* check = std::get_if<CheckMenuItemSpec>(&entry)) {
        auto item = std::make_shared<HeadlessCheckItem>(check->id, check->checked);
        check_items_[check->id] = item;
        installed.check_items[check->id] = item;
      }
    }
  }
  // Reached only after the failure check, so a refused install leaves the previous menu and check
  // items in place.
  menu_ = bar;
  return installed;
}

void HeadlessBackend::show_dialog(MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) {
  std::lock_guard lock(mutex_);
  dialogs_.push_back({std::move(dialog), std::move(on_answer)});
}

int HeadlessBackend::run_event_loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // The exit code is checked before the queue, so once it is set any jobs still queued are not
      // run.
      queue_changed_.wait(lock, [&] { return !queue_.empty() || exit_code_.has_value(); });
      if (exit_code_) return *exit_code_;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

bool HeadlessBackend::request_exit(int code) {
  // A refused exit leaves the exit code unset, so the event loop keeps running.
  if (exit_refused) return false;
  {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  queue_changed_.notify_all();
  return true;
}

Result<void> HeadlessBackend::reveal_in_file_manager(const std::filesystem::path& path) {
  revealed_.push_back(path);
  return {};
}

// Returns the owning pointer so the window outlives its removal until the caller drops it; returns
// null if the window is not listed, for example on a second call.
std::shared_ptr<HeadlessWindow> HeadlessBackend::window_destroyed(const HeadlessWindow& window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
  if (it == windows_.end()) return nullptr;
  auto keep_alive = *it;
  windows_.erase(it);
  return keep_alive;
}

}  // namespace orvel::platform::headless
