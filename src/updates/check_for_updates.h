#pragma once
// One update check: asks the feed, tells the user, installs on consent and
// restarts.
#include "platform/app.h"

namespace orvel::updates {

// Ends at once when another check runs. Otherwise ends when the last dialog
// it showed was answered; after a successful installation it never ends, as
// the program restarts. `interactive` is true for the check from the menu.
void check_for_updates(platform::App& app, bool interactive);

}  // namespace orvel::updates
