/*
 * Switches the login entry from its current state, then rereads the state and sets the menu item's
 * check mark to match.
 */
#include "autostart/toggle.h"

#include "shell/shell.h"
#include "autostart/launch_at_login.h"

namespace orvel::autostart {

void toggle_launch_at_login(platform::App& app, Shell& shell) {
  if (auto facility = launch_at_login(app)) {
    // An error reading the state counts as off, so this then tries to enable.
    auto enabled = facility->is_enabled();
    if (enabled && *enabled) {
      (void)facility->disable();
    } else {
      (void)facility->enable();
    }
  }
  // The state is read again rather than assumed, so a failed switch leaves the check mark showing
  // the real state.
  bool now_enabled = is_launch_at_login_enabled(app);
  shell.autostart_item.with([now_enabled](std::shared_ptr<platform::CheckMenuItem>& item) {
    if (item) (void)item->set_checked(now_enabled);
  });
}

}  // namespace orvel::autostart
