/*
 * Checks the zoom step rules. step_zoom moves to the next table step in the asked direction,
 * treats a value close enough to a step as that step, and stays put at the 0.5 and 2.0 ends; Reset
 * always gives 1.0. zoom_action_for turns only the three exact menu ids into actions.
 */
#include "prefs/zoom_steps.h"

#include <gtest/gtest.h>

namespace orvel::prefs {
namespace {

// A starting factor, the action applied once, and the factor that must result.
struct StepCase {
  double from;
  ZoomAction action;
  double expected;
};

class StepZoomTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepZoomTest, GoesToTheNextStepBeyondTheTolerance) {
  auto [from, action, expected] = GetParam();
  EXPECT_DOUBLE_EQ(step_zoom(from, action), expected);
}

// Worked case: 1.2505 lies within the tolerance of 1.25, so In skips to 1.5 and Out goes to 1.1;
// neither lands on 1.25 itself. Likewise 1.9995 counts as 2.0, the end.
INSTANTIATE_TEST_SUITE_P(
    Table, StepZoomTest,
    ::testing::Values(StepCase{1.0, ZoomAction::In, 1.1}, StepCase{1.0, ZoomAction::Out, 0.9},
                      // between steps
                      StepCase{1.2, ZoomAction::In, 1.25}, StepCase{1.2, ZoomAction::Out, 1.1},
                      // within the tolerance of 1.25 counts as 1.25
                      StepCase{1.2505, ZoomAction::In, 1.5}, StepCase{1.2505, ZoomAction::Out, 1.1},
                      StepCase{0.6705, ZoomAction::In, 0.75}, StepCase{0.6705, ZoomAction::Out, 0.5},
                      // the ends stay put
                      StepCase{2.0, ZoomAction::In, 2.0}, StepCase{0.5, ZoomAction::Out, 0.5},
                      StepCase{1.9995, ZoomAction::In, 2.0}, StepCase{0.5005, ZoomAction::Out, 0.5},
                      StepCase{1.3, ZoomAction::Reset, 1.0}, StepCase{1.0, ZoomAction::Reset, 1.0}));

// Matching is exact, so a change of case, a trailing space or an empty string each give nullopt.
TEST(ZoomActionFor, MapsExactlyTheThreeIds) {
  EXPECT_EQ(zoom_action_for("zoom-in"), ZoomAction::In);
  EXPECT_EQ(zoom_action_for("zoom-out"), ZoomAction::Out);
  EXPECT_EQ(zoom_action_for("zoom-reset"), ZoomAction::Reset);
  EXPECT_EQ(zoom_action_for("Zoom-In"), std::nullopt);
  EXPECT_EQ(zoom_action_for("zoom-in "), std::nullopt);
  EXPECT_EQ(zoom_action_for(""), std::nullopt);
}

}  // namespace
}  // namespace orvel::prefs
