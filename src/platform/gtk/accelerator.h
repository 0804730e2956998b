#pragma once
// Menu shortcuts as the menu data writes them ("CmdOrCtrl+P") in GTK's
// accelerator syntax ("<Primary>p").
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvel::platform::gtk {

// Modifiers: CmdOrCtrl (the platform's primary modifier, Control here), Ctrl,
// Shift, Alt or Option, Super, Cmd or Command; then one key: a single character
// ("P", "=", "-", "0") or a named key ("F11", "Enter", "Space", "Plus"...).
Result<std::string> gtk_accelerator(std::string_view shortcut);

}  // namespace orvel::platform::gtk
