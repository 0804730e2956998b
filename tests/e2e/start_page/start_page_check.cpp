// The main window as setup makes it (the menu bar, 1440 x 900, hidden, centred,
// then shown and focused) on the built-in start page, for a portal at the
// Doctor edition's own host that answers its probe at once but never sends
// its page: GET / is taken and left unanswered. The portal is an HTTPS site on
// the loopback, which WebKit reaches through the test server as its proxy.
//   start_page_check slow         the portal keeps answering its probes
//   start_page_check unreachable  the portal stops answering once GET / came
// A test script reads the screen; it asks over standard input, one line each
// way:
//   portal           {"asked": <how many GET / the portal took>}
//   eval <script>    {"value": <the script's value in the main window, as text, or null>}
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/main_window_events.h"
#include "app/setup_shell.h"
#include "command_lines.h"
#include "launcher/launcher.h"
#include "local_http_server.h"
#include "menu/menu_bar.h"
#include "platform/app.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"
#include "portal_shell.h"
#include "run_on_gtk.h"
#include "test_site_trust.h"
#include "windows/portal_window.h"

namespace {

using namespace orvel;

struct Session {
  testing::LocalHttpServer portal{"doctor.orvel.health"};
  bool stop_answering = false;
};

std::size_t page_requests(const testing::LocalHttpServer& portal) {
  std::size_t count = 0;
  for (const auto& request : portal.requests()) count += request.method == "GET" && request.target == "/";
  return count;
}

void answer_command(platform::App& app, const Session& session, const std::string& line) {
  if (line == "portal") return testing::reply({{"asked", page_requests(session.portal)}});
  auto window = std::dynamic_pointer_cast<platform::gtk::GtkWebWindow>(app.find_window(app::kMainWindowLabel));
  if (line.rfind("eval ", 0) == 0 && window) return testing::reply_with_script_value(window->web_view(), line.substr(5));
  testing::reply({{"error", "cannot answer: " + line}});
}

// The portal goes away as soon as its page has been asked for: the watch's
// next probe is the first one it does not answer.
gboolean watch_for_the_page_request(gpointer data) {
  auto& session = *static_cast<Session*>(data);
  if (page_requests(session.portal) == 0) return G_SOURCE_CONTINUE;
  session.portal.set_reachable(false);
  return G_SOURCE_REMOVE;
}

Result<void> open_main_window(platform::App& app, Session& session, const std::shared_ptr<Shell>& shell) {
  auto* backend = dynamic_cast<platform::gtk::GtkBackend*>(&app.backend());
  if (!backend) return fail("not the GTK window layer");
  if (auto routed = testing::reach_through(backend->web_context(), session.portal); !routed) return routed;
  if (auto installed = menu::install_menu_bar(app, *shell, {}, false); !installed) return installed;
  auto start_url =
      launcher::start_launcher_url(shell->portal_origin, shell->selected_flavour.productName, shell->start_path);
  auto spec = windows::build_portal_window(app, shell, app::kMainWindowLabel, platform::FirstUrl::app(start_url),
                                           app::kMainWindowWidth, app::kMainWindowHeight, app::kMainWindowMinWidth,
                                           app::kMainWindowMinHeight);
  spec.visible = false;
  spec.centred = true;
  auto window = app.build_window(std::move(spec));
  if (!window) return Unexpected<Error>{window.error()};
  if (auto shown = (*window)->show(); !shown) return shown;
  if (auto focused = (*window)->set_focus(); !focused) return focused;
  (*window)->add_event_handler([&app](const platform::WindowEvent& event) { app::on_main_window_event(app, event); });
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  auto session = std::make_unique<Session>();
  session->stop_answering = argc > 1 && std::strcmp(argv[1], "unreachable") == 0;
  testing::HttpAnswer never;
  never.never = true;
  session->portal.route("/", never);
  session->portal.route("/manifest.webmanifest", testing::html_page(""));
  auto shell = testing::portal_shell(session->portal, "/");

  platform::AppBuilder builder;
  builder.manage(shell);
  builder.setup([shell, &session](platform::App& app) -> Result<void> {
    if (auto opened = open_main_window(app, *session, shell); !opened) return opened;
    if (session->stop_answering) g_timeout_add(20, watch_for_the_page_request, session.get());
    testing::answer_command_lines([&app, &session](const std::string& line) { answer_command(app, *session, line); });
    return {};
  });
  orvel::testing::run_on_gtk(builder);
}
