#pragma once
#include "platform/app.h"

namespace orvel {
class Shell;
}

namespace orvel::autostart {

// The "Open at Login" item: switch the login entry, then show the file's state
// in the item's check mark, whatever the switch's outcome.
void toggle_launch_at_login(platform::App& app, Shell& shell);

}  // namespace orvel::autostart
