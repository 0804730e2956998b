#pragma once
// How a tracked window and its record follow each other: applying a record to a
// new window, reading one back from a live window, and following its events.
#include <vector>

#include "common/result.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "window_state/window_placement.h"

namespace orvel::window_state {

// True when a corner of the record's rectangle lies on one of the monitors.
bool lies_on_a_monitor(const WindowPlacement& record, const std::vector<platform::Monitor>& monitors);

// Applies `record` to `window` (a default record is left alone), or, when there
// is no record worth applying, takes one from the window's present state into
// `table`. Stops at the first failing operation.
Result<void> restore_placement(platform::Window& window, PlacementTable& table,
                               const std::vector<platform::Monitor>& monitors);

// Reads maximized, full screen and, for a window that is neither maximized nor
// minimized, its size and position. prev_x and prev_y are left as they are.
Result<void> refresh_placement(const platform::Window& window, WindowPlacement& record);

// A move or resize reported by the window; other events change nothing.
void follow_window_event(const platform::Window& window, const platform::WindowEvent& event, WindowPlacement& record);

}  // namespace orvel::window_state
