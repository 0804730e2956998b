#include "app/setup_shell.h"

#include "app/main_window_events.h"
#include "autostart/launch_at_login.h"
#include "config/context.h"
#include "launcher/launcher.h"
#include "menu/menu_bar.h"
#include "prefs/preferences_file.h"
#include "updates/update_schedule.h"
#include "windows/portal_window.h"

namespace orvel::app {

Result<void> setup_shell(platform::App& app, std::shared_ptr<Shell> shell) {
  // 1. The remembered zoom (1.0 whenever the file cannot give one).
  shell->zoom.set(prefs::read_preferences(*shell));

  // 2. No automatic window tabs.
  if (app.is_main_thread()) app.backend().disable_automatic_window_tabbing();

  // 3. Whether launch at login is on; an error counts as off.
  bool open_at_login = autostart::is_launch_at_login_enabled(app);

  // 4.-6. The menu bar with that check mark, installed for the whole
  // application; its "Open at Login" item is kept in the Shell.
  const auto& icon = app.context().default_window_icon;
  platform::WindowIcon about_icon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
  if (auto installed = menu::install_menu_bar(app, *shell, about_icon, open_at_login); !installed) return installed;

  // 7. The start page, which opens the portal as soon as it answers.
  auto start_url =
      launcher::start_launcher_url(shell->portal_origin, shell->selected_flavour.productName, shell->start_path);

  // 8. The main window's recipe: built hidden and centred, so that it is never
  // seen before its remembered placement is restored.
  auto spec = windows::build_portal_window(app, shell, kMainWindowLabel, platform::FirstUrl::app(start_url),
                                           kMainWindowWidth, kMainWindowHeight, kMainWindowMinWidth,
                                           kMainWindowMinHeight);
  spec.visible = false;
  spec.centred = true;

  // 9.-11. Build, show, focus.
  auto window = app.build_window(std::move(spec));
  if (!window) return Unexpected<Error>{window.error()};
  if (auto shown = (*window)->show(); !shown) return shown;
  if (auto focused = (*window)->set_focus(); !focused) return focused;

  // 12. Closing the main window ends the program.
  (*window)->add_event_handler([&app](const platform::WindowEvent& event) { on_main_window_event(app, event); });

  // 13. The update schedule: its first silent check comes 30 seconds from now.
  updates::start_update_loop(app);
  return {};
}

}  // namespace orvel::app
