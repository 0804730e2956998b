/*
 * Implements the in-memory window: each Window operation first passes through check, which fails
 * once the window is closed or when a test named that operation in fail_operation, and otherwise
 * only records or flips state that the test accessors read back. The webview side (navigate,
 * request_new_window, download, end_page_process) forwards straight to the handlers in the
 * WindowSpec, so the shell's callbacks run synchronously on the caller's thread. Closing goes
 * through the backend, which drops the window from its registry between the CloseRequested and
 * Destroyed events.
 */
#include "platform/headless/headless_window.h"

#include "platform/headless/headless_backend.h"

namespace orvel::platform::headless {

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, WindowSpec spec)
    : backend_(backend), spec_(std::move(spec)), visible_(spec_.visible) {
  size_ = PhysicalSize{static_cast<std::uint32_t>(spec_.inner_size.width),
                       static_cast<std::uint32_t>(spec_.inner_size.height)};
  if (spec_.position) {
    position_ = PhysicalPosition{static_cast<std::int32_t>(spec_.position->x),
                                 static_cast<std::int32_t>(spec_.position->y)};
  }
  if (spec_.first_url.kind == FirstUrl::Kind::External) {
    // When the text does not parse, no page is set and current_url fails with "no page" until a
    // navigation or set_current_url supplies one.
    if (auto parsed = url::Url::parse(spec_.first_url.text)) current_ = *parsed;
  }
}

// A closed window takes precedence over injected failures; names match exactly, so
// fail_operation("show") makes show fail with "injected failure: show" while other operations
// still pass.
Result<void> HeadlessWindow::check(const char* operation) const {
  if (closed_) return fail(std::string("window closed: ") + operation);
  if (failing_.count(operation) != 0) return fail(std::string("injected failure: ") + operation);
  return {};
}

bool HeadlessWindow::navigate(const url::Url& target) {
  // With no navigation handler every target is allowed.
  bool allowed = !spec_.on_navigation || spec_.on_navigation(target);
  if (!allowed) return false;
  current_ = target;
  // A navigation brings the page back, so eval_script works again after end_page_process.
  page_process_ended_ = false;
  if (spec_.on_page_load) {
    // Both phases reach the handler back to back with this window and the target; nothing happens
    // in between.
    spec_.on_page_load(*this, PageLoadPhase::Started, target);
    spec_.on_page_load(*this, PageLoadPhase::Finished, target);
  }
  return true;
}

std::shared_ptr<Window> HeadlessWindow::request_new_window(const url::Url& target, NewWindowRequest request) {
  // Without a handler the request is refused by returning null.
  if (!spec_.on_new_window) return nullptr;
  return spec_.on_new_window(target, std::move(request));
}

bool HeadlessWindow::download(DownloadEvent& event) {
  if (!spec_.on_download) return false;
  return spec_.on_download(*this, event);
}

void HeadlessWindow::emit(const WindowEvent& event) {
  // A handler may add handlers; iterate over a snapshot.
  auto handlers = event_handlers_;
  for (auto& handler : handlers) handler(event);
}

Result<void> HeadlessWindow::show() {
  if (auto ok = check("show"); !ok) return ok;
  visible_ = true;
  return {};
}

Result<void> HeadlessWindow::set_focus() {
  if (auto ok = check("set_focus"); !ok) return ok;
  // Only windows still in the backend's registry are cleared; a closed window has already left it
  // and keeps its flag.
  for (auto& other : backend_.windows()) static_cast<HeadlessWindow&>(*other).focused_ = false;
  focused_ = true;
  return {};
}

Result<void> HeadlessWindow::unminimize() {
  if (auto ok = check("unminimize"); !ok) return ok;
  minimized_ = false;
  return {};
}

Result<void> HeadlessWindow::close() {
  if (auto ok = check("close"); !ok) return ok;
  // Handlers are told, but nothing they do stops the close that follows.
  emit({WindowEventKind::CloseRequested, {}, {}});
  // Set before the registry removal so that Destroyed handlers, and any later call, find every
  // operation failing with "window closed".
  closed_ = true;
  // Holds the reference the registry gave up, so this object outlives the Destroyed emission below
  // even when the registry held the last one.
  auto keep_alive = backend_.window_destroyed(*this);
  emit({WindowEventKind::Destroyed, {}, {}});
  return {};
}

void HeadlessWindow::end_page_process() {
  // Not guarded by check, so a test can end the page process of a closed window too.
  page_process_ended_ = true;
  if (spec_.on_page_process_ended) spec_.on_page_process_ended(*this);
}

Result<bool> HeadlessWindow::is_focused() const {
  if (auto ok = check("is_focused"); !ok) return Unexpected<Error>{ok.error()};
  return focused_;
}

Result<url::Url> HeadlessWindow::current_url() const {
  if (auto ok = check("current_url"); !ok) return Unexpected<Error>{ok.error()};
  if (!current_) return fail("no page");
  return *current_;
}

Result<void> HeadlessWindow::eval_script(const std::string& script) {
  if (auto ok = check("eval_script"); !ok) return ok;
  // The script is not recorded; only reload, load_url, load_script_page or navigate clear the
  // flag.
  if (page_process_ended_) return fail("the page's process has ended");
  scripts_.push_back(script);
  return {};
}

Result<void> HeadlessWindow::reload() {
  if (auto ok = check("reload"); !ok) return ok;
  // Unlike navigate, a reload fires no page-load handlers.
  ++reloads_;
  page_process_ended_ = false;
  return {};
}

Result<void> HeadlessWindow::load_url(const url::Url& target) {
  if (auto ok = check("load_url"); !ok) return ok;
  loaded_urls_.push_back(target);
  // The target is recorded before the navigation handler is asked and its answer is ignored, so
  // loaded_urls lists requests even when the page stayed where it was.
  navigate(target);
  return {};
}

Result<void> HeadlessWindow::load_script_page(const url::Url& address, const std::string& script) {
  if (auto ok = check("load_script_page"); !ok) return ok;
  script_pages_.push_back({address, script});
  navigate(address);
  return {};
}

Result<void> HeadlessWindow::print() {
  if (auto ok = check("print"); !ok) return ok;
  ++prints_;
  return {};
}

Result<void> HeadlessWindow::set_zoom(double factor) {
  if (auto ok = check("set_zoom"); !ok) return ok;
  zoom_ = factor;
  return {};
}

Result<PhysicalSize> HeadlessWindow::inner_size() const {
  if (auto ok = check("inner_size"); !ok) return Unexpected<Error>{ok.error()};
  return size_;
}

Result<PhysicalPosition> HeadlessWindow::outer_position() const {
  if (auto ok = check("outer_position"); !ok) return Unexpected<Error>{ok.error()};
  // With no position set, a default-constructed position is reported.
  return position_.value_or(PhysicalPosition{});
}

Result<void> HeadlessWindow::set_inner_size(PhysicalSize size) {
  if (auto ok = check("set_inner_size"); !ok) return ok;
  size_ = size;
  return {};
}

Result<void> HeadlessWindow::set_outer_position(PhysicalPosition position) {
  if (auto ok = check("set_outer_position"); !ok) return ok;
  position_ = position;
  return {};
}

Result<bool> HeadlessWindow::is_maximized() const {
  if (auto ok = check("is_maximized"); !ok) return Unexpected<Error>{ok.error()};
  return maximized_;
}

Result<bool> HeadlessWindow::is_minimized() const {
  if (auto ok = check("is_minimized"); !ok) return Unexpected<Error>{ok.error()};
  return minimized_;
}

Result<bool> HeadlessWindow::is_fullscreen() const {
  if (auto ok = check("is_fullscreen"); !ok) return Unexpected<Error>{ok.error()};
  return fullscreen_;
}

Result<bool> HeadlessWindow::is_decorated() const {
  if (auto ok = check("is_decorated"); !ok) return Unexpected<Error>{ok.error()};
  // Always true, whatever the spec asked for.
  return true;
}

Result<bool> HeadlessWindow::is_resizable() const {
  if (auto ok = check("is_resizable"); !ok) return Unexpected<Error>{ok.error()};
  return true;
}

Result<void> HeadlessWindow::maximize() {
  if (auto ok = check("maximize"); !ok) return ok;
  maximized_ = true;
  return {};
}

Result<void> HeadlessWindow::set_fullscreen(bool fullscreen) {
  if (auto ok = check("set_fullscreen"); !ok) return ok;
  fullscreen_ = fullscreen;
  return {};
}

// No closed check; handlers run in the order they were added.
void HeadlessWindow::add_event_handler(WindowEventHandler handler) { event_handlers_.push_back(std::move(handler)); }

}  // namespace orvel::platform::headless
