#include "platform/app.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/fatal.h"

namespace orvel::platform {

App::App(std::unique_ptr<Backend> backend, std::shared_ptr<const config::Context> context,
         std::shared_ptr<Clock> clock, std::shared_ptr<Runtime> runtime)
    : backend_(std::move(backend)),
      context_(std::move(context)),
      clock_(std::move(clock)),
      runtime_(std::move(runtime)) {}

App::~App() = default;

std::shared_ptr<Window> App::find_window(std::string_view label) const {
  for (auto& window : backend_->windows()) {
    if (window->label() == label) return window;
  }
  return nullptr;
}

Result<std::shared_ptr<Window>> App::build_window(WindowSpec spec) {
  return on_main([this, spec = std::move(spec)]() mutable -> Result<std::shared_ptr<Window>> {
    auto window = backend_->create_window(std::move(spec));
    if (!window) return window;
    for (auto& facility : facilities_) facility->on_window_created(*this, *window);
    return window;
  });
}

std::future<DialogAnswer> App::show_dialog(MessageDialog dialog) {
  auto promise = std::make_shared<std::promise<DialogAnswer>>();
  auto future = promise->get_future();
  post([this, promise, dialog = std::move(dialog)]() mutable {
    backend_->show_dialog(std::move(dialog), [promise](DialogAnswer answer) { promise->set_value(std::move(answer)); });
  });
  return future;
}

void App::dispatch_menu_event(const std::string& id, std::shared_ptr<Window> from) {
  if (!menu_handler_) return;
  // A print dialog runs the event loop while its event is handled, so another
  // event can be handled inside this one; each sees its own window.
  struct Restore {
    std::weak_ptr<Window>& slot;
    std::weak_ptr<Window> outer;
    ~Restore() { slot = std::move(outer); }
  } restore{menu_event_window_, std::exchange(menu_event_window_, std::weak_ptr<Window>(from))};
  menu_handler_(*this, id);
}

std::shared_ptr<Window> App::window_user_is_in(const std::shared_ptr<Window>& from) const {
  auto open = backend_->windows();
  auto is_open = [&open](const std::shared_ptr<Window>& window) {
    return window && std::find(open.begin(), open.end(), window) != open.end();
  };
  if (is_open(from)) return from;
  if (auto event_window = menu_event_window_.lock(); is_open(event_window)) return event_window;
  for (auto& window : open) {
    auto focused = window->is_focused();
    if (focused && *focused) return window;
  }
  return nullptr;
}

void App::exit(int code) {
  if (backend_->request_exit(code)) return;
  run_exit_work();
  std::_Exit(code);
}

void App::run_exit_work() {
  if (exit_work_done_) return;
  exit_work_done_ = true;
  for (auto& facility : facilities_) facility->on_exit(*this);
}

// The setup hook runs before the loop starts rather than as its first job: the
// window layer's loop may first register the application, and the first
// window asks for its page before that.
int App::run() {
  if (setup_) {
    auto result = setup_(*this);
    if (!result) fatal_stop("the setup of the Orvel desktop app failed", result.error().message);
  }
  int code = backend_->run_event_loop();
  run_exit_work();
  return code;
}

AppBuilder& AppBuilder::add_facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(std::unique_ptr<Backend> backend,
                                               std::shared_ptr<const config::Context> context,
                                               std::shared_ptr<Clock> clock, std::shared_ptr<Runtime> runtime) {
  auto app = std::make_unique<App>(std::move(backend), std::move(context), std::move(clock), std::move(runtime));
  app->state_ = std::move(state_);
  app->setup_ = std::move(setup_);
  app->menu_handler_ = std::move(menu_handler_);
  // Facilities join the app one by one, so a facility may already find those set up before it.
  for (auto& facility : facilities_) {
    app->facilities_.push_back(std::move(facility));
    if (auto ready = app->facilities_.back()->on_build(*app); !ready) return Unexpected<Error>{ready.error()};
  }
  // The window layer comes last: a launch that hands over to the running
  // instance ends during the facilities' set-up, before any display is opened.
  if (auto ready = app->backend_->init(*app); !ready) return Unexpected<Error>{ready.error()};
  for (auto& facility : app->facilities_) facility->on_ready(*app);
  return app;
}

}  // namespace orvel::platform
