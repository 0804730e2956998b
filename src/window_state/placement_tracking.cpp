/*
 * Moves window placements between a live window and its record. restore_placement applies a stored
 * record that exists and is not all defaults; otherwise it seeds the table from present_placement.
 * lies_on_a_monitor decides whether the stored position is used. After that, refresh_placement
 * keeps the record current by querying the window, and follow_window_event does so by folding in
 * move and resize events.
 */
#include "window_state/placement_tracking.h"

#include <cstdint>

namespace orvel::window_state {
namespace {

// A query the window cannot answer counts as "no".
bool answer(const Result<bool>& reply) { return reply && *reply; }

bool corner_on_monitor(std::int64_t x, std::int64_t y, const platform::Monitor& monitor) {
  std::int64_t left = monitor.position.x;
  std::int64_t top = monitor.position.y;
  // Bounds are half-open: on a 1920-wide monitor at x 0, x 1919 lies on it and 1920 does not.
  return left <= x && x < left + monitor.size.width && top <= y && y < top + monitor.size.height;
}

Result<WindowPlacement> present_placement(const platform::Window& window) {
  auto size = window.inner_size();
  if (!size) return Unexpected<Error>{size.error()};
  auto position = window.outer_position();
  if (!position) return Unexpected<Error>{position.error()};
  auto maximized = window.is_maximized();
  if (!maximized) return Unexpected<Error>{maximized.error()};
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen) return Unexpected<Error>{fullscreen.error()};
  // prev_x, prev_y, visible and decorated keep their defaults, since the window is not asked for
  // them.
  WindowPlacement record;
  record.width = size->width;
  record.height = size->height;
  record.x = position->x;
  record.y = position->y;
  record.maximized = *maximized;
  record.fullscreen = *fullscreen;
  return record;
}

}  // namespace

bool lies_on_a_monitor(const WindowPlacement& record, const std::vector<platform::Monitor>& monitors) {
  // 64-bit sums: a far-off position plus a large size must not wrap onto a screen.
  std::int64_t left = record.x;
  std::int64_t top = record.y;
  std::int64_t right = left + record.width;
  std::int64_t bottom = top + record.height;
  // An empty monitor list gives false, so no position is applied.
  for (const auto& monitor : monitors) {
    if (corner_on_monitor(left, top, monitor) || corner_on_monitor(right, top, monitor) ||
        corner_on_monitor(left, bottom, monitor) || corner_on_monitor(right, bottom, monitor)) {
      return true;
    }
  }
  return false;
}

Result<void> restore_placement(platform::Window& window, PlacementTable& table,
                               const std::vector<platform::Monitor>& monitors) {
  auto it = table.find(window.label());
  // A record equal to the default one counts as absent and is replaced by the window's present
  // state.
  if (it == table.end() || it->second == WindowPlacement{}) {
    auto present = present_placement(window);
    if (!present) return Unexpected<Error>{present.error()};
    table[window.label()] = *present;
    return {};
  }
  const WindowPlacement record = it->second;
  // Off every monitor the window stays where it was built (centred).
  if (lies_on_a_monitor(record, monitors)) {
    // A maximized record is placed at prev_x/prev_y, where the window stood before maximizing
    // moved it. For example, a window at (100, 50) that was maximized to (0, 0) is put back at
    // (100, 50).
    platform::PhysicalPosition position = record.maximized ? platform::PhysicalPosition{record.prev_x, record.prev_y}
                                                           : platform::PhysicalPosition{record.x, record.y};
    if (auto moved = window.set_outer_position(position); !moved) return moved;
  }
  // The size is applied even when the position was not, and before maximize. Each step returns on
  // its first error, so a failed resize skips both maximize and full screen.
  if (auto sized = window.set_inner_size({record.width, record.height}); !sized) return sized;
  if (record.maximized) {
    if (auto maximized = window.maximize(); !maximized) return maximized;
  }
  return window.set_fullscreen(record.fullscreen);
}

Result<void> refresh_placement(const platform::Window& window, WindowPlacement& record) {
  auto maximized = window.is_maximized();
  if (!maximized) return Unexpected<Error>{maximized.error()};
  auto minimized = window.is_minimized();
  if (!minimized) return Unexpected<Error>{minimized.error()};
  record.maximized = *maximized;
  // maximized is stored before the full screen query, so a failure there returns with maximized
  // already updated.
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen) return Unexpected<Error>{fullscreen.error()};
  record.fullscreen = *fullscreen;
  // A minimized or maximized window keeps the size and position it had before.
  if (*maximized || *minimized) return {};
  auto size = window.inner_size();
  if (!size) return Unexpected<Error>{size.error()};
  // A zero width or height keeps the previous size.
  if (size->width > 0 && size->height > 0) {
    record.width = size->width;
    record.height = size->height;
  }
  auto position = window.outer_position();
  if (!position) return Unexpected<Error>{position.error()};
  record.x = position->x;
  record.y = position->y;
  return {};
}

void follow_window_event(const platform::Window& window, const platform::WindowEvent& event, WindowPlacement& record) {
  switch (event.kind) {
    case platform::WindowEventKind::Moved:
      // A failed is_minimized query counts as not minimized, so the move is still recorded.
      if (answer(window.is_minimized())) return;
      // Maximizing moves the window first; prev_x/prev_y keep where it stood.
      record.prev_x = record.x;
      record.prev_y = record.y;
      record.x = event.position.x;
      record.y = event.position.y;
      return;
    case platform::WindowEventKind::Resized: {
      // The resize is dropped only when the window answers yes to decorated, resizable and
      // maximized alike; any failed query lets it through.
      bool maximized = answer(window.is_decorated()) && answer(window.is_resizable()) && answer(window.is_maximized());
      if (answer(window.is_minimized()) || maximized) return;
      record.width = event.size.width;
      record.height = event.size.height;
      return;
    }
    default:
      return;
  }
}

}  // namespace orvel::window_state
