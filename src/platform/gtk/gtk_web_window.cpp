#include "platform/gtk/gtk_web_window.h"

#include <libsoup/soup.h>

#include <cmath>
#include <cstring>

#include "assets/internal_scheme.h"
#include "platform/gtk/gtk_backend_impl.h"

namespace orvel::platform::gtk {
namespace {

int to_logical(std::uint32_t physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }
int to_logical(std::int32_t physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

// The origin a window's first page fixes: the internal origin for pages of the
// asset scheme, the page's own origin otherwise ("null" when it has none).
std::string origin_of(const FirstUrl& first_url) {
  if (first_url.kind == FirstUrl::Kind::App) return std::string(assets::kInternalOrigin);
  auto parsed = url::Url::parse(first_url.text);
  return parsed ? parsed->origin().ascii_serialization() : "null";
}

Result<std::string> resolve(const FirstUrl& first_url) {
  if (first_url.kind == FirstUrl::Kind::External) return first_url.text;
  auto root = url::Url::parse(assets::kInternalRootUrl);
  if (!root) return fail("the internal root URL does not parse");
  auto page = url::Url::parse(first_url.text, &*root);
  if (!page) return fail("not a page of the internal origin: " + first_url.text + " (" + page.error().description + ")");
  return page->href();
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  GHashTable* params = nullptr;
  bool attachment = false;
  if (soup_message_headers_get_content_disposition(headers, &disposition, &params)) {
    attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    if (params) g_hash_table_destroy(params);
  }
  return attachment;
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkBackend& backend, WindowSpec spec)
    : backend_(backend), spec_(std::move(spec)), origin_(origin_of(spec_.first_url)) {}

GtkWebWindow::~GtkWebWindow() {
  // Only reached after the GTK window is gone, or when it never got shown: a
  // window that failed half-way is taken down here.
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

Result<std::shared_ptr<GtkWebWindow>> GtkWebWindow::create(GtkBackend& backend, WindowSpec spec) {
  std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(backend, std::move(spec)));
  if (auto built = window->build(); !built) return Unexpected<Error>{built.error()};
  return window;
}

Result<void> GtkWebWindow::build() {
  auto first_page = resolve(spec_.first_url);
  if (!first_page) return Unexpected<Error>{first_page.error()};
  auto opener_configuration = std::dynamic_pointer_cast<OpenerConfiguration>(spec_.configuration);
  if (spec_.configuration && !opener_configuration) return fail("a popup needs the configuration of a GTK web view");

  // The window joins the application once its page was asked for (below).
  window_ = GTK_WINDOW(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
  // The menu bar is packed by the window itself, so that its height is known
  // when the inner size is turned into a window size.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
  gtk_window_set_title(window_, spec_.title.c_str());
  // A window group of its own: a modal dialog on this window (the counterpart
  // of a sheet) blocks this window only, not the application's other windows.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, window_);
  g_object_unref(group);

  // The settings go in while the view is constructed, never swapped in later:
  // a page opened without an opener (window.open with noopener, any link with
  // a new-window target) is set up from the configuration its opener's view
  // was constructed with. Settings swapped in afterwards leave that with GPU
  // compositing on where the view has it off, and the new page then brings
  // down the web process it shares with its opener.
  WebKitSettings* settings = new_settings();
  GtkWidget* view = nullptr;
  if (opener_configuration) {
    // WebKit accepts only a view related to the opener, made while its "create"
    // signal runs: it hands the new page's configuration over through the
    // related view, with or without an opener relationship.
    WebKitWebView* opener = opener_configuration->opener();
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                                   webkit_web_view_get_user_content_manager(opener), "settings", settings, nullptr));
  } else {
    view = backend_.new_web_view(settings);
  }
  g_object_unref(settings);
  view_ = WEBKIT_WEB_VIEW(view);
  // With the window layer's own drop handling on, dropped files reach no page.
  if (spec_.native_drop_handling) gtk_drag_dest_unset(view);
  connect_signals();

  // The page is asked for before the rest of the window is put together, so
  // that the web process has it as soon as it can take it. A popup's view is
  // loaded by WebKit with the page the opener asked for.
  if (!opener_configuration) webkit_web_view_load_uri(view_, first_page->c_str());
  auto application = backend_.registered_application();
  if (!application) return Unexpected<Error>{application.error()};
  gtk_window_set_application(window_, *application);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_box_pack_end(GTK_BOX(box_), view, TRUE, TRUE, 0);
  if (GMenuModel* model = backend_.menubar()) set_menubar(model);
  if (spec_.min_inner_size) {
    gtk_widget_set_size_request(view, static_cast<int>(std::lround(spec_.min_inner_size->width)),
                                static_cast<int>(std::lround(spec_.min_inner_size->height)));
  }
  wanted_width_ = static_cast<int>(std::lround(spec_.inner_size.width));
  wanted_height_ = static_cast<int>(std::lround(spec_.inner_size.height));
  gtk_window_set_default_size(window_, wanted_width_, wanted_height_ + menubar_height());
  if (spec_.position) {
    gtk_window_move(window_, static_cast<int>(std::lround(spec_.position->x)),
                    static_cast<int>(std::lround(spec_.position->y)));
  } else if (spec_.centred) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  gtk_widget_show_all(box_);
  if (spec_.visible && !opener_configuration) gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

void GtkWebWindow::connect_signals() {
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_mapped), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
  g_signal_connect(view_, "size-allocate", G_CALLBACK(on_view_allocated), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close_requested), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
}

WebKitWebView* GtkWebWindow::opener_view() const {
  auto opener = std::dynamic_pointer_cast<OpenerConfiguration>(spec_.configuration);
  return opener ? opener->opener() : nullptr;
}

void GtkWebWindow::set_menubar(GMenuModel* model) {
  if (!box_) return;
  if (menubar_) gtk_widget_destroy(menubar_);
  menubar_ = gtk_menu_bar_new_from_model(model);
  gtk_box_pack_start(GTK_BOX(box_), menubar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(box_), menubar_, 0);
  gtk_widget_show_all(menubar_);
}

int GtkWebWindow::menubar_height() const {
  if (!menubar_) return 0;
  if (gtk_widget_get_realized(menubar_)) return gtk_widget_get_allocated_height(menubar_);
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_height(menubar_, &minimum, &natural);
  return natural;
}

void GtkWebWindow::resize_inner(int logical_width, int logical_height) {
  wanted_width_ = logical_width;
  wanted_height_ = logical_height;
  gtk_window_resize(window_, logical_width, logical_height + menubar_height());
}

WebKitSettings* GtkWebWindow::new_settings() const {
  WebKitSettings* settings = backend_.new_view_settings();
  if (!spec_.user_agent.empty()) webkit_settings_set_user_agent(settings, spec_.user_agent.c_str());
  webkit_settings_set_javascript_can_access_clipboard(settings, spec_.clipboard_access);
  // As on the system webview of macOS, a page may open a window from a script;
  // the new-window handler decides what becomes of it.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  return settings;
}

Result<void> GtkWebWindow::alive(const char* operation) const {
  if (!window_) return fail(std::string("the window is closed: ") + operation);
  return {};
}

void GtkWebWindow::emit(const WindowEvent& event) {
  // A handler may add handlers; walk over a snapshot.
  auto handlers = event_handlers_;
  for (auto& handler : handlers) handler(event);
}

void GtkWebWindow::add_event_handler(WindowEventHandler handler) { event_handlers_.push_back(std::move(handler)); }

// ---- window operations ----

Result<void> GtkWebWindow::show() {
  if (auto ok = alive("show"); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Result<void> GtkWebWindow::set_focus() {
  if (auto ok = alive("set_focus"); !ok) return ok;
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // Without a window manager the focus can only be given once the window is on screen.
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) focus_when_mapped_ = true;
  return {};
}

Result<void> GtkWebWindow::unminimize() {
  if (auto ok = alive("unminimize"); !ok) return ok;
  gtk_window_deiconify(window_);
  return {};
}

Result<void> GtkWebWindow::close() {
  if (auto ok = alive("close"); !ok) return ok;
  gtk_window_close(window_);
  return {};
}

Result<bool> GtkWebWindow::is_focused() const {
  if (auto ok = alive("is_focused"); !ok) return Unexpected<Error>{ok.error()};
  return gtk_window_is_active(window_) != FALSE;
}

Result<url::Url> GtkWebWindow::current_url() const {
  if (auto ok = alive("current_url"); !ok) return Unexpected<Error>{ok.error()};
  const char* uri = webkit_web_view_get_uri(view_);
  if ((!uri || !*uri) && page_process_ended_ && !last_uri_.empty()) uri = last_uri_.c_str();
  if (!uri || !*uri) return fail("the window shows no page");
  auto parsed = url::Url::parse(uri);
  if (!parsed) return fail(std::string("the page's URL does not parse: ") + uri);
  return *parsed;
}

Result<void> GtkWebWindow::eval_script(const std::string& script) {
  if (auto ok = alive("eval_script"); !ok) return ok;
  // WebKit would drop the script without a word.
  if (page_process_ended_) return fail("the page's process has ended");
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

Result<void> GtkWebWindow::reload() {
  if (auto ok = alive("reload"); !ok) return ok;
  webkit_web_view_reload(view_);
  return {};
}

Result<void> GtkWebWindow::load_url(const url::Url& target) {
  if (auto ok = alive("load_url"); !ok) return ok;
  webkit_web_view_load_uri(view_, target.href().c_str());
  return {};
}

Result<void> GtkWebWindow::load_script_page(const url::Url& address, const std::string& script) {
  if (auto ok = alive("load_script_page"); !ok) return ok;
  gchar* lowered = g_ascii_strdown(script.c_str(), static_cast<gssize>(script.size()));
  bool closes_element = std::strstr(lowered, "</script") != nullptr;
  g_free(lowered);
  if (closes_element) return fail("the script would end its own element");
  // With the address as its base, the document takes the address and its origin;
  // nothing is fetched until the script asks for it.
  std::string page = "<!doctype html><script>" + script + "</script>";
  webkit_web_view_load_html(view_, page.c_str(), address.href().c_str());
  return {};
}

Result<void> GtkWebWindow::print() {
  if (auto ok = alive("print"); !ok) return ok;
  // The print dialog runs modally; WebKit keeps the operation alive while it prints.
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  webkit_print_operation_run_dialog(operation, window_);
  g_object_unref(operation);
  return {};
}

Result<void> GtkWebWindow::set_zoom(double factor) {
  if (auto ok = alive("set_zoom"); !ok) return ok;
  webkit_web_view_set_zoom_level(view_, factor);
  return {};
}

double GtkWebWindow::scale_factor() const {
  return window_ ? static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1.0;
}

Result<PhysicalSize> GtkWebWindow::inner_size() const {
  if (auto ok = alive("inner_size"); !ok) return Unexpected<Error>{ok.error()};
  double scale = scale_factor();
  int width = wanted_width_;
  int height = wanted_height_;
  if (allocated_) {
    width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  }
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(width * scale)),
                      static_cast<std::uint32_t>(std::lround(height * scale))};
}

Result<PhysicalPosition> GtkWebWindow::outer_position() const {
  if (auto ok = alive("outer_position"); !ok) return Unexpected<Error>{ok.error()};
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  double scale = scale_factor();
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * scale)),
                          static_cast<std::int32_t>(std::lround(y * scale))};
}

// The window gets to a size or position the program set only later, when the
// display answers; the event that reports it then says it was asked for.
Result<void> GtkWebWindow::set_inner_size(PhysicalSize size) {
  if (auto ok = alive("set_inner_size"); !ok) return ok;
  double scale = scale_factor();
  int width = to_logical(size.width, scale);
  int height = to_logical(size.height, scale);
  resize_inner(width, height);
  requested_size_ = PhysicalSize{static_cast<std::uint32_t>(std::lround(width * scale)),
                                 static_cast<std::uint32_t>(std::lround(height * scale))};
  return {};
}

Result<void> GtkWebWindow::set_outer_position(PhysicalPosition position) {
  if (auto ok = alive("set_outer_position"); !ok) return ok;
  double scale = scale_factor();
  int x = to_logical(position.x, scale);
  int y = to_logical(position.y, scale);
  gtk_window_move(window_, x, y);
  requested_position_ = PhysicalPosition{static_cast<std::int32_t>(std::lround(x * scale)),
                                         static_cast<std::int32_t>(std::lround(y * scale))};
  return {};
}

Result<bool> GtkWebWindow::is_maximized() const {
  if (auto ok = alive("is_maximized"); !ok) return Unexpected<Error>{ok.error()};
  return gtk_window_is_maximized(window_) != FALSE;
}

Result<bool> GtkWebWindow::is_minimized() const {
  if (auto ok = alive("is_minimized"); !ok) return Unexpected<Error>{ok.error()};
  return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWebWindow::is_fullscreen() const {
  if (auto ok = alive("is_fullscreen"); !ok) return Unexpected<Error>{ok.error()};
  return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkWebWindow::is_decorated() const {
  if (auto ok = alive("is_decorated"); !ok) return Unexpected<Error>{ok.error()};
  return gtk_window_get_decorated(window_) != FALSE;
}

Result<bool> GtkWebWindow::is_resizable() const {
  if (auto ok = alive("is_resizable"); !ok) return Unexpected<Error>{ok.error()};
  return gtk_window_get_resizable(window_) != FALSE;
}

// Where a maximized or full-screen window goes is not known in advance: every
// move and resize counts as asked for until the window leaves that state.
Result<void> GtkWebWindow::maximize() {
  if (auto ok = alive("maximize"); !ok) return ok;
  gtk_window_maximize(window_);
  requested_state_ = static_cast<GdkWindowState>(requested_state_ | GDK_WINDOW_STATE_MAXIMIZED);
  return {};
}

Result<void> GtkWebWindow::set_fullscreen(bool fullscreen) {
  if (auto ok = alive("set_fullscreen"); !ok) return ok;
  if (fullscreen) {
    gtk_window_fullscreen(window_);
    requested_state_ = static_cast<GdkWindowState>(requested_state_ | GDK_WINDOW_STATE_FULLSCREEN);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return {};
}

// ---- window signals ----

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto keep_alive = window->shared_from_this();
  g_signal_handlers_disconnect_by_data(window->view_, window);
  g_signal_handlers_disconnect_by_data(window->window_, window);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->box_ = nullptr;
  window->menubar_ = nullptr;
  window->backend_.forget_window(*window);
  window->emit({WindowEventKind::Destroyed, {}, {}});
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto keep_alive = window->shared_from_this();
  window->emit({WindowEventKind::CloseRequested, {}, {}});
  return FALSE;  // closing always goes through
}

gboolean GtkWebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto position = window->outer_position();
  if (position && window->last_position_ != *position) {
    window->last_position_ = *position;
    bool requested = window->requested_state_ != 0 || window->requested_position_ == *position;
    if (window->requested_position_ == *position) window->requested_position_.reset();
    auto keep_alive = window->shared_from_this();
    window->emit({WindowEventKind::Moved, *position, {}, requested});
  }
  return FALSE;
}

gboolean GtkWebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->state_ = event->new_window_state;
  auto left = static_cast<GdkWindowState>(event->changed_mask & ~event->new_window_state);
  window->requested_state_ = static_cast<GdkWindowState>(window->requested_state_ & ~left);
  return FALSE;
}

gboolean GtkWebWindow::on_mapped(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (window->focus_when_mapped_) {
    window->focus_when_mapped_ = false;
    gtk_window_present(window->window_);
    gtk_widget_grab_focus(GTK_WIDGET(window->view_));
  }
  return FALSE;
}

void GtkWebWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto keep_alive = window->shared_from_this();
  bool active = gtk_window_is_active(window->window_);
  window->emit({active ? WindowEventKind::Focused : WindowEventKind::Unfocused, {}, {}});
}

void GtkWebWindow::on_scale_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto keep_alive = window->shared_from_this();
  window->emit({WindowEventKind::ScaleFactorChanged, {}, {}});
}

void GtkWebWindow::on_view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->allocated_ = true;
  window->wanted_width_ = allocation->width;
  window->wanted_height_ = allocation->height;
  double scale = window->scale_factor();
  PhysicalSize size{static_cast<std::uint32_t>(std::lround(allocation->width * scale)),
                    static_cast<std::uint32_t>(std::lround(allocation->height * scale))};
  if (size == window->last_size_) return;
  window->last_size_ = size;
  bool requested = window->requested_state_ != 0 || window->requested_size_ == size;
  if (window->requested_size_ == size) window->requested_size_.reset();
  auto keep_alive = window->shared_from_this();
  window->emit({WindowEventKind::Resized, {}, size, requested});
}

// ---- web view signals ----

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto keep_alive = window->shared_from_this();
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return window->decide_navigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The request goes on to the "create" signal, where the new-window handler decides.
      if (window->spec_.on_new_window) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return window->decide_response(decision);
  }
  return FALSE;
}

gboolean GtkWebWindow::decide_navigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!spec_.on_navigation) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A URL the policy cannot read is one it cannot vouch for: it does not load.
  auto target = uri ? url::Url::parse(uri) : Result<url::Url, url::ParseError>(Unexpected<url::ParseError>{{"no URL"}});
  if (target && spec_.on_navigation(*target)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean GtkWebWindow::decide_response(WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    // What the page cannot show, or is told to save, becomes a download.
    if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) || is_attachment(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (!window->spec_.on_new_window) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return nullptr;
  // A request whose URL does not parse is refused without a decision.
  auto target = url::Url::parse(uri);
  if (!target) return nullptr;
  auto keep_alive = window->shared_from_this();
  NewWindowRequest request;
  request.opener_configuration = std::make_shared<OpenerConfiguration>(view);
  auto opened = window->spec_.on_new_window(*target, std::move(request));
  auto popup = std::dynamic_pointer_cast<GtkWebWindow>(opened);
  // WebKit accepts only a view made from the opener's.
  if (!popup || !popup->view_ || popup->opener_view() != view) return nullptr;
  return GTK_WIDGET(popup->view_);
}

void GtkWebWindow::on_ready_to_show(WebKitWebView*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // The size and position the page passed to window.open() arrive with the
  // view's window properties. Where the page asked for nothing, WebKit reports
  // the window's own size and position, which are then left as they are.
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(window->view_), &geometry);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window->window_, &width, &height);
  gtk_window_get_position(window->window_, &x, &y);
  if (geometry.width > 0 && geometry.height > 0 && (geometry.width != width || geometry.height != height)) {
    window->resize_inner(geometry.width, geometry.height);
  }
  if (geometry.x != x || geometry.y != y) gtk_window_move(window->window_, geometry.x, geometry.y);
  if (window->spec_.visible) gtk_widget_show(GTK_WIDGET(window->window_));
  // The view was made from the opener's; the popup no longer needs the opener.
  window->spec_.configuration.reset();
}

void GtkWebWindow::on_close_requested(WebKitWebView*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (window->window_) gtk_window_close(window->window_);
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // A load only starts once a page process runs again.
  if (event == WEBKIT_LOAD_STARTED) window->page_process_ended_ = false;
  if (!window->spec_.on_page_load) return;
  PageLoadPhase phase;
  if (event == WEBKIT_LOAD_STARTED) {
    phase = PageLoadPhase::Started;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    phase = PageLoadPhase::Finished;
  } else {
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return;
  auto page = url::Url::parse(uri);
  if (!page) return;
  auto keep_alive = window->shared_from_this();
  window->spec_.on_page_load(*window, phase, *page);
}

void GtkWebWindow::on_uri_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  const char* uri = webkit_web_view_get_uri(window->view_);
  if (uri && *uri) window->last_uri_ = uri;
}

void GtkWebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  // An end the program asked for itself is no accident to recover from.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<GtkWebWindow*>(self);
  window->page_process_ended_ = true;
  if (!window->spec_.on_page_process_ended) return;
  // Told from the main loop rather than from inside WebKit's own report, so the
  // handler may load at once.
  std::weak_ptr<GtkWebWindow> weak = window->shared_from_this();
  window->backend_.post([weak] {
    auto alive = weak.lock();
    if (alive && alive->window_ && alive->page_process_ended_) alive->spec_.on_page_process_ended(*alive);
  });
}

gboolean GtkWebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && window->spec_.clipboard_access) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;  // WebKit's default: denied
}

}  // namespace orvel::platform::gtk
