#pragma once
// The app-wide menu-event handler and the actions of the program's own items.
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/window.h"

namespace orvel {
class Shell;
}

namespace orvel::menu {

// Runs the action of the item `id`; ids of other items do nothing.
void handle_menu_event(platform::App& app, const std::string& id);

// The window print and reload act on: the window the user is in (the one the
// item was chosen in or its shortcut typed in, else the focused one), else the
// window `main`, else none.
std::shared_ptr<platform::Window> target_window(platform::App& app);

// Reload: a portal page is reloaded through the reachability probe, so an
// unreachable portal shows the offline page; any other page plainly.
void reload(platform::App& app, const Shell& shell);

void print(platform::App& app);

// Opens the catalogue link `link_text` (parsed anew each time) with the
// system's default handler; a text that is not a URL does nothing.
void open_catalogue_link(platform::App& app, Shell& shell, const std::string& link_text);

}  // namespace orvel::menu
