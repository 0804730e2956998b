#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "menu/temp_home.h"
#include "platform/headless/headless_backend.h"
#include "window_state/placement_file.h"
#include "window_state/placement_tracking.h"
#include "window_state/window_placement_facility.h"

namespace orvel::window_state {
namespace {

namespace fs = std::filesystem;
using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::WindowEvent;
using platform::WindowEventKind;
using platform::headless::HeadlessBackend;
using platform::headless::HeadlessWindow;

constexpr const char* kIdentifier = "com.example.desktop.doctor";
const Monitor kPrimary{"primary", {0, 0}, {1920, 1200}, 1.0};
const Monitor kSecondary{"secondary", {1920, 0}, {2560, 1440}, 1.0};

// One launch of the program: the application with the placement facility, on
// the headless window layer whose main thread is the test's.
struct Launch {
  HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;

  // The main window as the setup builds it: hidden, centred, 1440 x 900.
  std::shared_ptr<HeadlessWindow> open(const std::string& label = "main", bool visible = false) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.inner_size = {1440, 900};
    spec.min_inner_size = platform::LogicalSize{1024, 700};
    spec.visible = visible;
    spec.centred = true;
    auto built = app->build_window(std::move(spec));
    EXPECT_TRUE(built) << (built ? "" : built.error().message);
    return backend->window(label);
  }

  // Leaves through the event loop's ordinary exit, as closing the main window does.
  void quit() {
    app->post([this] { app->exit(0); });
    EXPECT_EQ(app->run(), 0);
  }
};

// What the user does to a window: the window changes, then reports it.
void user_moves(HeadlessWindow& window, PhysicalPosition to) {
  ASSERT_TRUE(window.set_outer_position(to));
  window.emit(WindowEvent{WindowEventKind::Moved, to, {}});
}
void user_resizes(HeadlessWindow& window, PhysicalSize to) {
  ASSERT_TRUE(window.set_inner_size(to));
  window.emit(WindowEvent{WindowEventKind::Resized, {}, to});
}

class WindowPlacementTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path folder = home.data_folder(kIdentifier);
  fs::path file = folder / ".window-state.json";

  Launch launch(std::vector<Monitor> monitors = {kPrimary}, std::unique_ptr<platform::Facility> before = nullptr) {
    auto backend = std::make_unique<HeadlessBackend>();
    backend->set_monitors(std::move(monitors));
    Launch launch;
    launch.backend = backend.get();
    platform::AppBuilder builder;
    if (before) builder.add_facility(std::move(before));
    builder.add_facility(make_window_placement(kIdentifier));
    auto app = builder.build(std::move(backend), nullptr, std::make_shared<platform::SystemClock>(),
                             std::make_shared<platform::Runtime>(1, 1));
    EXPECT_TRUE(app);
    if (app) launch.app = std::move(*app);
    return launch;
  }

  void write_file(const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(file, std::ios::binary) << text;
  }
  void write_table(const PlacementTable& table) { write_file(placement_table_text(table)); }
  std::string file_text() const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  PlacementTable saved_table() const {
    auto table = parse_placement_table(file_text());
    EXPECT_TRUE(table) << file_text();
    return table.value_or(PlacementTable{});
  }
};

const std::string kFirstLaunchFile =
    "{\n"
    "  \"main\": {\n"
    "    \"width\": 1440,\n"
    "    \"height\": 900,\n"
    "    \"x\": 0,\n"
    "    \"y\": 0,\n"
    "    \"prev_x\": 0,\n"
    "    \"prev_y\": 0,\n"
    "    \"maximized\": false,\n"
    "    \"visible\": true,\n"
    "    \"decorated\": true,\n"
    "    \"fullscreen\": false\n"
    "  }\n"
    "}";

TEST_F(WindowPlacementTest, FirstLaunchKeepsTheBuiltPlacementAndSavesItAtExit) {
  auto run = launch();
  auto main = run.open();
  EXPECT_EQ(main->position(), std::nullopt);  // still where it was built, centred
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{1440, 900}));
  EXPECT_FALSE(fs::exists(file));  // nothing is written before the exit
  run.quit();
  EXPECT_EQ(file_text(), kFirstLaunchFile);
}

TEST_F(WindowPlacementTest, RestoresSizePositionAndFullScreenWhenACornerIsOnAMonitor) {
  write_table({{"main", WindowPlacement{1000, 700, 2100, 40, 5, 6, false, true, true, true}}});
  auto run = launch({kPrimary, kSecondary});
  auto main = run.open();
  EXPECT_EQ(main->position(), (PhysicalPosition{2100, 40}));
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{1000, 700}));
  EXPECT_FALSE(*main->is_maximized());
  EXPECT_TRUE(*main->is_fullscreen());
}

TEST_F(WindowPlacementTest, KeepsTheCentredPositionWhenTheMonitorIsGone) {
  write_table({{"main", WindowPlacement{1000, 700, 2100, 40, 5, 6, false, true, true, false}}});
  auto run = launch({kPrimary});  // the second monitor was disconnected
  auto main = run.open();
  EXPECT_EQ(main->position(), std::nullopt);
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{1000, 700}));
  run.quit();
  auto saved = saved_table().at("main");
  EXPECT_EQ(saved.width, 1000u);
  EXPECT_EQ(saved.x, 0);  // where the window layer put it when it was built
}

TEST_F(WindowPlacementTest, MaximizedWindowComesBackMaximizedAtItsPositionBeforeMaximizing) {
  {
    auto run = launch();
    auto main = run.open();
    user_moves(*main, {100, 80});
    user_resizes(*main, {1000, 700});
    // Maximizing moves the window to the top of the screen and fills it.
    main->set_maximized(true);
    user_moves(*main, {0, 25});
    user_resizes(*main, {1920, 1175});
    run.quit();
  }
  EXPECT_EQ(saved_table().at("main"), (WindowPlacement{1000, 700, 0, 25, 100, 80, true, true, true, false}));

  auto run = launch();
  auto main = run.open();
  EXPECT_EQ(main->position(), (PhysicalPosition{100, 80}));
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{1000, 700}));
  EXPECT_TRUE(*main->is_maximized());
}

TEST_F(WindowPlacementTest, MinimizedAtExitKeepsThePlacementFromBeforeMinimizing) {
  auto run = launch();
  auto main = run.open();
  user_moves(*main, {200, 150});
  user_resizes(*main, {1200, 800});
  main->set_minimized(true);
  user_moves(*main, {-32000, -32000});
  user_resizes(*main, {0, 0});
  run.quit();
  EXPECT_EQ(saved_table().at("main"), (WindowPlacement{1200, 800, 200, 150, 0, 0, false, true, true, false}));
}

TEST_F(WindowPlacementTest, CloseRequestTakesThePlacementOfTheLiveWindow) {
  auto run = launch();
  auto main = run.open();
  user_moves(*main, {10, 20});
  // Changes the window did not report are read when it is asked to close.
  ASSERT_TRUE(main->set_outer_position({300, 200}));
  ASSERT_TRUE(main->set_inner_size({1111, 777}));
  ASSERT_TRUE(main->set_fullscreen(true));
  ASSERT_TRUE(main->close());
  ASSERT_EQ(run.backend->window("main"), nullptr);
  run.quit();
  EXPECT_EQ(saved_table().at("main"), (WindowPlacement{1111, 777, 300, 200, 0, 0, false, true, true, true}));
}

struct IgnoredFileCase {
  const char* name;
  std::string text;
};

void PrintTo(const IgnoredFileCase& c, std::ostream* out) { *out << c.name; }

class IgnoredFileTest : public WindowPlacementTest, public ::testing::WithParamInterface<IgnoredFileCase> {};

// Each file would place the window at (100, 50), 1000 x 700, were it read.
TEST_P(IgnoredFileTest, LeavesTheWindowAsBuiltAndIsReplacedAtExit) {
  write_file(GetParam().text);
  auto run = launch();
  auto main = run.open();
  EXPECT_EQ(main->position(), std::nullopt);
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{1440, 900}));
  run.quit();
  EXPECT_EQ(file_text(), kFirstLaunchFile);
}

const std::string kRecordHead =
    R"({"main": {"width": 1000, "height": 700, "x": 100, "y": 50, "prev_x": 0, "prev_y": 0,)"
    R"( "maximized": false, "visible": true, "decorated": true)";

INSTANTIATE_TEST_SUITE_P(
    Table, IgnoredFileTest,
    ::testing::Values(IgnoredFileCase{"missing_fullscreen", kRecordHead + "}}"},
                      IgnoredFileCase{"trailing_comma", kRecordHead + R"(, "fullscreen": false,}})"},
                      IgnoredFileCase{"repeated_key", kRecordHead + R"(, "fullscreen": false, "x": 100}})"},
                      // One bad record spoils the whole file, the good main record too.
                      IgnoredFileCase{"out_of_range",
                                      kRecordHead + R"(, "fullscreen": false},)"
                                                    R"( "portal-1": {"width": 1, "height": 1, "x": 2147483648,)"
                                                    R"( "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,)"
                                                    R"( "visible": true, "decorated": true, "fullscreen": false}})"},
                      IgnoredFileCase{"trailing_text", kRecordHead + R"(, "fullscreen": false}} ,)"},
                      // A default record is no placement: the window's own is taken instead.
                      IgnoredFileCase{"default_record", placement_table_text({{"main", WindowPlacement{}}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowPlacementTest, OtherWindowsAreNeitherRestoredNorTrackedAndTheirRecordsSurvive) {
  const WindowPlacement other{640, 480, 30, 40, 1, 2, true, false, false, true};
  write_table({{"main", WindowPlacement{1000, 700, 100, 50, 0, 0, false, true, true, false}}, {"portal-1", other}});
  auto run = launch();
  auto main = run.open();
  auto popup = run.open("portal-1", true);
  EXPECT_EQ(popup->position(), std::nullopt);
  EXPECT_EQ(*popup->inner_size(), (PhysicalSize{1440, 900}));
  EXPECT_FALSE(*popup->is_fullscreen());
  user_moves(*popup, {500, 500});
  user_resizes(*popup, {700, 500});
  ASSERT_TRUE(popup->close());
  auto document = run.open("document-1", true);
  user_moves(*document, {9, 9});
  ASSERT_TRUE(document->close());
  run.quit();
  auto saved = saved_table();
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved.at("portal-1"), other);
  EXPECT_EQ(saved.at("main").x, 100);
}

TEST_F(WindowPlacementTest, VisibleAndDecoratedAreWrittenBackAsReadAndNeverApplied) {
  write_table({{"main", WindowPlacement{1000, 700, 100, 50, 0, 0, false, false, false, false}}});
  auto run = launch();
  auto main = run.open("main", true);
  EXPECT_TRUE(main->visible());
  EXPECT_TRUE(*main->is_decorated());
  user_moves(*main, {120, 60});
  run.quit();
  EXPECT_EQ(saved_table().at("main"), (WindowPlacement{1000, 700, 120, 60, 100, 50, false, false, false, false}));
}

TEST_F(WindowPlacementTest, AWindowThatCannotBeReadAtExitLeavesThePreviousFile) {
  write_table({{"main", WindowPlacement{1000, 700, 100, 50, 0, 0, false, true, true, false}}});
  const std::string before = file_text();
  auto run = launch();
  auto main = run.open();
  user_moves(*main, {300, 300});
  main->fail_operation("is_fullscreen");
  run.quit();
  EXPECT_EQ(file_text(), before);
}

// Set up before the placement facility: makes one window operation fail on
// every new window, so the restore meets the failure.
class FailingOperation final : public platform::Facility {
 public:
  explicit FailingOperation(std::string operation) : operation_(std::move(operation)) {}
  void on_window_created(platform::App&, const std::shared_ptr<platform::Window>& window) override {
    static_cast<HeadlessWindow&>(*window).fail_operation(operation_);
  }

 private:
  std::string operation_;
};

TEST_F(WindowPlacementTest, AFailedRestoreStopsThereAndTheWindowIsStillFollowed) {
  write_table({{"main", WindowPlacement{1000, 700, 100, 50, 0, 0, false, true, true, false}}});
  auto run = launch({kPrimary}, std::make_unique<FailingOperation>("set_outer_position"));
  auto main = run.open();
  EXPECT_EQ(main->position(), std::nullopt);
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{1440, 900}));  // not reached
  user_resizes(*main, {1300, 900});
  run.quit();
  EXPECT_EQ(saved_table().at("main"), (WindowPlacement{1300, 900, 0, 0, 0, 0, false, true, true, false}));
}

struct CornerCase {
  const char* name;
  WindowPlacement record;
  bool on_a_monitor;
};

void PrintTo(const CornerCase& c, std::ostream* out) { *out << c.name; }

class CornerTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerTest, AnyCornerOnAnyMonitorCounts) {
  EXPECT_EQ(lies_on_a_monitor(GetParam().record, {kPrimary, kSecondary}), GetParam().on_a_monitor);
}

WindowPlacement rectangle(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  WindowPlacement record;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CornerTest,
    ::testing::Values(CornerCase{"inside", rectangle(100, 100, 800, 600), true},
                      CornerCase{"only_bottom_right", rectangle(-700, -500, 800, 600), true},
                      CornerCase{"only_top_right", rectangle(-700, 1000, 800, 600), true},
                      CornerCase{"only_bottom_left", rectangle(4000, -500, 800, 600), true},
                      CornerCase{"top_left_on_origin", rectangle(0, 0, 10, 10), true},
                      CornerCase{"left_of_everything", rectangle(-900, 100, 800, 600), false},
                      CornerCase{"right_edge_is_outside", rectangle(4480, 100, 800, 600), false},
                      CornerCase{"bottom_edge_is_outside", rectangle(100, 1440, 800, 600), false},
                      CornerCase{"below_the_smaller_monitor", rectangle(100, 1200, 800, 600), false},
                      CornerCase{"on_the_second_monitor", rectangle(1920, 1300, 800, 600), true},
                      CornerCase{"spans_all_but_no_corner_on", rectangle(-100, -100, 5000, 2000), false},
                      CornerCase{"far_off_no_wrap", rectangle(2147483647, 2147483647, 4294967295u, 4294967295u),
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvel::window_state
