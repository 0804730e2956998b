#pragma once
// The remembered placement of one tracked window, in physical pixels.
#include <cstdint>
#include <map>
#include <string>

namespace orvel::window_state {

// Field order is the order of the keys in the placement file.
struct WindowPlacement {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;  // outer top-left corner
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // position before the last move
  std::int32_t prev_y = 0;
  bool maximized = false;
  // Carried through the file unchanged: the shell never applies visibility or
  // decorations from it.
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Window label to its placement.
using PlacementTable = std::map<std::string, WindowPlacement>;

}  // namespace orvel::window_state
