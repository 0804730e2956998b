#pragma once
// The fixed zoom table the three zoom items step through.
#include <array>
#include <optional>
#include <string_view>

namespace orvel::prefs {

inline constexpr std::array<double, 11> ZOOM_STEPS = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
// A factor this close to a step counts as that step, so a factor read from the
// file as 1.2505 does not step "in" to 1.25.
inline constexpr double ZOOM_STEP_TOLERANCE = 0.001;
inline constexpr double MIN_ZOOM = 0.5;
inline constexpr double MAX_ZOOM = 2.0;

enum class ZoomAction { In, Out, Reset };

// The action of the menu item with `id` ("zoom-in", "zoom-out", "zoom-reset").
std::optional<ZoomAction> zoom_action_for(std::string_view id);

double step_zoom(double current, ZoomAction action);

}  // namespace orvel::prefs
