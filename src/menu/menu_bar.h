#pragma once
// The application's menu bar as data, and its installation for the whole app.
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/app.h"
#include "platform/menu.h"

namespace orvel {
class Shell;
}

namespace orvel::menu {

// "Orvel Support (" + the address the support mailto URL names + ")".
std::string support_label(std::string_view support_url);

// The six submenus with the program's nine items and the standard items, the
// About metadata, and the Windows and Help menus marked.
platform::MenuBar build_menu_bar(const Shell& shell, const platform::WindowIcon& icon, bool autostart_checked);

// Builds the bar, installs it for the whole application and keeps its
// "Open at Login" item in the Shell; fails when the installation fails.
Result<void> install_menu_bar(platform::App& app, Shell& shell, const platform::WindowIcon& icon,
                              bool autostart_checked);

}  // namespace orvel::menu
