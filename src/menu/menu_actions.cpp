/*
 * Routes the app-wide menu events to the program's own actions, each reading the Shell kept as
 * typed app state. Print and Reload act on the window target_window picks. Reload on a page of an
 * allowed origin evaluates the probe script, so an unreachable portal ends on the offline page;
 * any other page is reloaded plainly.
 */
#include "menu/menu_actions.h"

#include "shell/shell.h"
#include "autostart/toggle.h"
#include "launcher/launcher.h"
#include "menu/menu_item_ids.h"
#include "navigation/external_open.h"
#include "navigation/url_tests.h"
#include "prefs/zoom.h"
#include "updates/update_schedule.h"

namespace orvel::menu {

void handle_menu_event(platform::App& app, const std::string& id) {
  auto shell = app.state<Shell>();
  // Without a Shell in the app's state, every item is ignored.
  if (!shell) return;
  if (id == ids::kPrint) {
    print(app);
  } else if (id == ids::kReload) {
    reload(app, *shell);
  } else if (auto zoom = prefs::zoom_action_for(id)) {
    prefs::zoom_action(app, *shell, *zoom);
  } else if (id == ids::kSupport) {
    open_catalogue_link(app, *shell, shell->catalogue.supportUrl);
  } else if (id == ids::kWebsite) {
    open_catalogue_link(app, *shell, shell->catalogue.websiteUrl);
  } else if (id == ids::kAutostart) {
    autostart::toggle_launch_at_login(app, *shell);
  } else if (id == ids::kCheckUpdates) {
    updates::on_check_updates(app);
  }
}

std::shared_ptr<platform::Window> target_window(platform::App& app) {
  if (auto window = app.window_user_is_in()) return window;
  return app.find_window("main");
}

void reload(platform::App& app, const Shell& shell) {
  auto target = target_window(app);
  if (!target) return;
  auto page = target->current_url();
  if (!page) return;
  if (navigation::is_allowed_origin(shell.policy.allowed_origins, *page)) {
    // The offline URL records this page's path text in its query.
    auto offline = launcher::offline_launcher_url(shell.portal_origin, shell.selected_flavour.productName, *page);
    // When the script cannot be evaluated, the plain reload below still runs.
    if (target->eval_script(launcher::probe_script(offline))) return;
  }
  (void)target->reload();
}

void print(platform::App& app) {
  if (auto target = target_window(app)) (void)target->print();
}

void open_catalogue_link(platform::App& app, Shell& shell, const std::string& link_text) {
  auto link = url::Url::parse(link_text);
  if (!link) return;
  navigation::open_externally(app, shell, *link);
}

}  // namespace orvel::menu
