/*
 * Drives the zoom menu through a headless app built from a test shell with menu::handle_menu_event
 * as the menu handler. A zoom event steps shell->zoom, applies the new factor to each window whose
 * readable URL is the portal origin or an internal page, and rewrites preferences.json. Portal
 * windows also carry page_load_handler, which reapplies a factor other than 1.0 when a load
 * finishes. restore_zoom reads the file back into the shell.
 */
#include "prefs/zoom.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "menu/menu_actions.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"
#include "prefs/preferences_file.h"

namespace orvel::prefs {
namespace {

namespace fs = std::filesystem;
using platform::PageLoadPhase;
using platform::headless::HeadlessWindow;

// Unwraps the parse result; every URL given here is well formed.
url::Url parse(std::string_view text) { return url::Url::parse(text).value(); }

// kPortalPage sits on the policy's portal origin, while kDocumentPage matches the host and path
// prefix the policy is given for documents.
constexpr const char* kPortalPage = "https://doctor.example.com/patients";
constexpr const char* kDocumentPage = "https://store-a.example.net/storage/v1/object/sign/a.pdf";

class ZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = testing::make_shell(navigation::NavigationPolicy{
        {parse("https://doctor.example.com").origin()}, {}, {"store-a.example.net"}, "/storage/v1/object/"});
    // The builder is fully configured before build_headless_app builds the app from it.
    builder.manage(shell);
    builder.on_menu_event(menu::handle_menu_event);
    built = testing::build_headless_app(builder);
    // An ASSERT in SetUp ends the test before any window is opened on a missing app.
    ASSERT_TRUE(built.app);
  }

  // Portal windows re-apply the zoom after loads; document windows do not.
  std::shared_ptr<HeadlessWindow> open_window(const std::string& label, std::string_view page, bool portal = true) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.first_url = platform::FirstUrl::external(parse(page));
    // Only portal windows get the load handler, so a document window never has the zoom reapplied
    // after a load.
    if (portal) spec.on_page_load = page_load_handler(shell);
    EXPECT_TRUE(app().build_window(std::move(spec)));
    // Returns the headless window so that the tests can read its zoom and inject failures.
    return built.backend->window(label);
  }

  platform::App& app() { return *built.app; }
  // The file lives in the flavour's data folder under the temporary home, the same place
  // read_preferences(*shell) reads from.
  fs::path preferences() const {
    return home.data_folder("com.example.desktop.doctor") / "preferences.json";
  }
  std::string preferences_bytes() const {
    std::ifstream file(preferences(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  testing::TempHome home;
  std::shared_ptr<Shell> shell;
  platform::AppBuilder builder;
  testing::HeadlessApp built;
};

// The factor reaches the portal page and both internal URL forms. It does not reach the document
// page, about:blank, or a window whose URL cannot be read. The file holds the 17-byte text for
// 1.1.
TEST_F(ZoomTest, ZoomInAppliesToPortalAndInternalPagesAndIsRemembered) {
  auto main = open_window("main", kPortalPage);
  auto start = open_window("portal-1", "orvel://localhost/index.html?mode=start");
  auto http_internal = open_window("portal-2", "http://orvel.localhost/index.html");
  auto document = open_window("document-3", kDocumentPage, false);
  auto blank = open_window("portal-4", "about:blank");
  auto unreadable = open_window("portal-5", kPortalPage);
  // A failing current_url makes that window be skipped; the menu action still completes.
  unreadable->fail_operation("current_url");

  // From 1.0 one step in gives 1.1.
  app().dispatch_menu_event("zoom-in");
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.1);
  EXPECT_DOUBLE_EQ(main->zoom(), 1.1);
  EXPECT_DOUBLE_EQ(start->zoom(), 1.1);
  EXPECT_DOUBLE_EQ(http_internal->zoom(), 1.1);
  EXPECT_DOUBLE_EQ(document->zoom(), 1.0);
  EXPECT_DOUBLE_EQ(blank->zoom(), 1.0);
  EXPECT_DOUBLE_EQ(unreadable->zoom(), 1.0);
  EXPECT_EQ(preferences_bytes(), "{\n  \"zoom\": 1.1\n}");
  EXPECT_EQ(fs::file_size(preferences()), 17u);

  // Read back at the next launch.
  EXPECT_DOUBLE_EQ(read_preferences(*shell), 1.1);
}

TEST_F(ZoomTest, AFailingWindowDoesNotStopTheOthers) {
  auto first = open_window("main", kPortalPage);
  auto second = open_window("portal-1", kPortalPage);
  // Only the first window's set_zoom fails; the second still gets 0.9, and the shell's factor is
  // updated too.
  first->fail_operation("set_zoom");
  app().dispatch_menu_event("zoom-out");
  EXPECT_DOUBLE_EQ(second->zoom(), 0.9);
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 0.9);
}

// At an end the factor does not change, yet the file is still written; a deleted file is recreated
// even though 0.5 stays 0.5.
TEST_F(ZoomTest, TheEndsKeepTheFactorAndRewriteTheFile) {
  shell->zoom.set(2.0);
  app().dispatch_menu_event("zoom-in");
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 2.0);
  EXPECT_EQ(preferences_bytes(), "{\n  \"zoom\": 2.0\n}");

  shell->zoom.set(0.5);
  fs::remove(preferences());
  app().dispatch_menu_event("zoom-out");
  EXPECT_EQ(preferences_bytes(), "{\n  \"zoom\": 0.5\n}");

  app().dispatch_menu_event("zoom-reset");
  EXPECT_EQ(preferences_bytes(), "{\n  \"zoom\": 1.0\n}");
}

TEST_F(ZoomTest, AnUnwritableDataFolderKeepsTheFactorInMemory) {
  // A plain file where the settings folder should be.
  std::ofstream(home.path() / ".config") << "";
  auto main = open_window("main", kPortalPage);
  app().dispatch_menu_event("zoom-in");
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.1);
  EXPECT_DOUBLE_EQ(main->zoom(), 1.1);
}

TEST_F(ZoomTest, RestoreZoomReadsTheFileIntoTheShell) {
  fs::create_directories(preferences().parent_path());
  std::ofstream(preferences()) << R"({"zoom": 1.5})";
  // With the file present restore_zoom sets 1.5; once it is removed, restore gives 1.0 and creates
  // no file.
  restore_zoom(*shell);
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.5);
  fs::remove(preferences());
  restore_zoom(*shell);
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.0);
  EXPECT_FALSE(fs::exists(preferences()));
}

// The factor is set before any window exists, so only loads apply it. An internal page load leaves
// 1.0, the next portal load applies 1.5, a load on another origin keeps the 1.25 the page had, and
// a Started phase alone never applies anything.
TEST_F(ZoomTest, FinishedPortalLoadsReapplyAZoomOtherThanOne) {
  shell->zoom.set(1.5);
  auto main = open_window("main", "orvel://localhost/index.html?mode=start");
  // The start page is not zoomed at load.
  ASSERT_TRUE(main->navigate(parse("orvel://localhost/index.html?mode=offline")));
  EXPECT_DOUBLE_EQ(main->zoom(), 1.0);
  ASSERT_TRUE(main->navigate(parse(kPortalPage)));
  EXPECT_DOUBLE_EQ(main->zoom(), 1.5);
  // Other origins are left alone.
  ASSERT_TRUE(main->set_zoom(1.25));
  ASSERT_TRUE(main->navigate(parse("https://elsewhere.example.org/")));
  EXPECT_DOUBLE_EQ(main->zoom(), 1.25);
  // A Started event alone does nothing.
  handle_page_load(*shell, *main, PageLoadPhase::Started, parse(kPortalPage));
  EXPECT_DOUBLE_EQ(main->zoom(), 1.25);
}

TEST_F(ZoomTest, AfterResetLoadsSetNoZoom) {
  shell->zoom.set(1.5);
  auto main = open_window("main", kPortalPage);
  // Reset sets 1.0 everywhere. With the factor at 1.0, finished loads call no set_zoom, so the
  // 0.75 left on the page survives the next navigation.
  app().dispatch_menu_event("zoom-reset");
  EXPECT_DOUBLE_EQ(main->zoom(), 1.0);
  ASSERT_TRUE(main->set_zoom(0.75));  // stands for a zoom the page was left at
  ASSERT_TRUE(main->navigate(parse(kPortalPage)));
  EXPECT_DOUBLE_EQ(main->zoom(), 0.75);
  // A load failure to set the zoom is ignored.
  shell->zoom.set(1.5);
  main->fail_operation("set_zoom");
  // The navigation still succeeds although set_zoom fails during the load.
  EXPECT_TRUE(main->navigate(parse(kPortalPage)));
}

}  // namespace
}  // namespace orvel::prefs
