#pragma once
// Remembers where the main window was: loads the placement file while the
// application is built, restores a tracked window when it is created, follows
// its moves and resizes, and writes the file when the application exits.
#include <memory>
#include <string>

#include "platform/app.h"

namespace orvel::window_state {

// `identifier` is the bundle identifier naming the data folder.
std::unique_ptr<platform::Facility> make_window_placement(std::string identifier);

}  // namespace orvel::window_state
