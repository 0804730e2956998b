#pragma once
// The running application: the window layer, the shared runtime, the registered
// facilities and typed shared state, and the handlers the program registered.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/runtime.h"

namespace orvel::config {
struct Context;
}

namespace orvel::platform {

class App;

// A platform facility (single instance, window placement, launch at login,
// updater). Facilities are set up in the order they were added.
class Facility {
 public:
  virtual ~Facility() = default;
  // While the application is built, before the window layer is initialised
  // (no display, no windows yet); a failure makes the build fail. Starts no
  // thread: the window layer changes the environment while it is initialised.
  virtual Result<void> on_build(App&) { return {}; }
  // Once the window layer is initialised, before the setup hook: where a
  // facility starts the threads it needs.
  virtual void on_ready(App&) {}
  // After the window layer created a window (before the caller sees it).
  virtual void on_window_created(App&, const std::shared_ptr<Window>&) {}
  // When the event loop has ended, before the process exits.
  virtual void on_exit(App&) {}
};

using SetupHook = std::function<Result<void>(App&)>;
using MenuEventHandler = std::function<void(App&, const std::string& id)>;

class App {
 public:
  App(std::unique_ptr<Backend> backend, std::shared_ptr<const config::Context> context,
      std::shared_ptr<Clock> clock, std::shared_ptr<Runtime> runtime);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Backend& backend() { return *backend_; }
  const config::Context& context() const { return *context_; }
  Clock& clock() { return *clock_; }
  Runtime& runtime() { return *runtime_; }

  template <class T>
  std::shared_ptr<T> state() const {
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Main thread.
  bool is_main_thread() const { return backend_->is_main_thread(); }
  std::vector<std::shared_ptr<Window>> windows() const { return backend_->windows(); }
  std::shared_ptr<Window> find_window(std::string_view label) const;
  // From any thread: on another thread the window is created on the main thread
  // while the caller waits.
  Result<std::shared_ptr<Window>> build_window(WindowSpec spec);

  // Queues `job` for the main thread.
  void post(std::function<void()> job) { backend_->post(std::move(job)); }
  // Runs `job` on the main thread (at once when already there) and waits for it.
  template <class F>
  auto on_main(F job) -> decltype(job()) {
    if (is_main_thread()) return job();
    using R = decltype(job());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future.get();
  }

  // Shows a dialog (from any thread); the future completes with the answer.
  std::future<DialogAnswer> show_dialog(MessageDialog dialog);

  // Hands the item `id` to the menu-event handler. `from` is the window the item
  // was chosen in or its shortcut typed in, when the window layer knows it.
  void dispatch_menu_event(const std::string& id, std::shared_ptr<Window> from = nullptr);

  // The window the user is in, which every command that acts on a window acts
  // on: `from` (the window the command came with) while it is open; else,
  // during a menu event, the window that event came from while it is open; else
  // the first window that says it has the keyboard focus (a window whose answer
  // fails is passed over); else none.
  std::shared_ptr<Window> window_user_is_in(const std::shared_ptr<Window>& from = nullptr) const;

  // Ends the event loop; when it no longer takes requests, runs the exit
  // clean-up and ends the process with `code` at once.
  void exit(int code);

  // Runs the setup hook, then the event loop; returns the loop's code after the
  // facilities' exit work.
  int run();

 private:
  friend class AppBuilder;
  std::unique_ptr<Backend> backend_;
  std::shared_ptr<const config::Context> context_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Runtime> runtime_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  SetupHook setup_;
  MenuEventHandler menu_handler_;
  // The window of the menu event being handled, for as long as it is handled.
  std::weak_ptr<Window> menu_event_window_;
  bool exit_work_done_ = false;

  void run_exit_work();
};

class AppBuilder {
 public:
  AppBuilder& add_facility(std::unique_ptr<Facility> facility);
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    state_[std::type_index(typeid(T))] = std::move(value);
    return *this;
  }
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_menu_event(MenuEventHandler handler);

  // Sets the facilities up in order, then initialises the window layer, then
  // tells the facilities it is ready; stops at the first failure.
  Result<std::unique_ptr<App>> build(std::unique_ptr<Backend> backend,
                                     std::shared_ptr<const config::Context> context,
                                     std::shared_ptr<Clock> clock = std::make_shared<SystemClock>(),
                                     std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>());

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  SetupHook setup_;
  MenuEventHandler menu_handler_;
};

}  // namespace orvel::platform
