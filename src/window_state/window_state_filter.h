#pragma once
// Which windows have their placement remembered, and which parts of it.
#include <cstdint>
#include <string_view>

namespace orvel::window_state {

enum WindowStateFlags : std::uint32_t {
  kSize = 1,
  kPosition = 2,
  kMaximized = 4,
  kVisible = 8,
  kDecorations = 16,
  kFullscreen = 32,
};

// The shell restores size, position, maximized and full screen; the window's
// visibility is the setup's business and its decorations are never touched.
inline constexpr std::uint32_t kRememberedState = kSize | kPosition | kMaximized | kFullscreen;
static_assert(kRememberedState == 39);

// Only the main window is tracked; popups and document windows never are.
inline bool window_state_filter(std::string_view label) { return label == "main"; }

}  // namespace orvel::window_state
