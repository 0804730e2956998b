#pragma once
// What the files probe writes, for the probe and for the tests that check
// what it left.
#include <array>

#include "window_state/window_placement.h"

namespace orvel::testing {

inline constexpr const char* kProbeName = "com.example.desktop.doctor";

inline std::array<window_state::PlacementTable, 2> placements() {
  window_state::WindowPlacement main{1200, 760, 50, 60, 7, 8, false, true, true, false};
  window_state::WindowPlacement moved{1440, 900, 300, 200, 50, 60, true, true, true, false};
  return {window_state::PlacementTable{{"main", main}},
          window_state::PlacementTable{{"main", moved}, {"portal-1", main}}};
}

}  // namespace orvel::testing
