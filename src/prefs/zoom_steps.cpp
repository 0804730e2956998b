/*
 * Maps menu item ids to zoom actions and steps a factor through the ZOOM_STEPS table.
 */
#include "prefs/zoom_steps.h"

#include "menu/menu_item_ids.h"

namespace orvel::prefs {

std::optional<ZoomAction> zoom_action_for(std::string_view id) {
  if (id == menu::ids::kZoomIn) return ZoomAction::In;
  if (id == menu::ids::kZoomOut) return ZoomAction::Out;
  if (id == menu::ids::kZoomReset) return ZoomAction::Reset;
  return std::nullopt;
}

double step_zoom(double current, ZoomAction action) {
  switch (action) {
    case ZoomAction::In:
      // In takes the first step above current plus the tolerance: 1.0 gives 1.1, 1.2505 gives 1.5,
      // and 2.0 stays at MAX_ZOOM.
      for (double step : ZOOM_STEPS) {
        if (step > current + ZOOM_STEP_TOLERANCE) return step;
      }
      return MAX_ZOOM;
    case ZoomAction::Out:
      // Out searches from the top for the first step below current: 0.67 gives 0.5, and 0.5 stays
      // at MIN_ZOOM.
      for (auto it = ZOOM_STEPS.rbegin(); it != ZOOM_STEPS.rend(); ++it) {
        if (*it < current - ZOOM_STEP_TOLERANCE) return *it;
      }
      return MIN_ZOOM;
    case ZoomAction::Reset:
      return 1.0;
  }
  return current;
}

}  // namespace orvel::prefs
