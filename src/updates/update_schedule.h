#pragma once
// When update checks run: silently 30 seconds after setup and then 6 hours
// after each silent check ends, and at once when the menu asks.
#include <chrono>

#include "platform/app.h"

namespace orvel::updates {

inline constexpr std::chrono::seconds kFirstCheckDelay{30};
inline constexpr std::chrono::seconds kCheckInterval{21600};

// Starts the never-ending schedule as a detached task; returns at once. The
// setup routine calls it once, as its last step. The task first removes what
// interrupted installations of this edition left behind.
void start_update_loop(platform::App& app);

// Runs one interactive check as a detached task; returns at once. The menu
// item "check-updates" calls it.
void on_check_updates(platform::App& app);

}  // namespace orvel::updates
