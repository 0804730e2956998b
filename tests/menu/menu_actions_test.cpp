/*
 * Tests for how menu events are dispatched and what each item does, on a headless app. The fixture
 * builds a shell with a test navigation policy and catalogue. It swaps the system URL handler for
 * a shell script that appends each URL to a log, registers `handle_menu_event` and
 * launch-at-login, then builds the app. Tests open windows by label and press items by id. They
 * then read the headless windows' counters and scripts, the opened-URL log and the autostart
 * folder, to check target selection, reload handling, link items and the login toggle.
 */
#include "menu/menu_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "autostart/launch_at_login.h"
#include "config/context.h"
#include "menu/menu_bar.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"
#include "navigation/external_open.h"
#include "updates/update_state.h"
#include "updates/update_texts.h"

namespace orvel::menu {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessWindow;

url::Url parse(std::string_view text) { return url::Url::parse(text).value(); }

// With this policy, kPortalPage lies on the portal origin. kDocumentPage is on the listed store
// host, under the given storage path prefix.
navigation::NavigationPolicy test_policy() {
  return {{parse("https://doctor.example.com").origin()}, {}, {"store-a.example.net"}, "/storage/v1/object/"};
}

constexpr const char* kPortalPage = "https://doctor.example.com/patients/7?tab=notes#top";
constexpr const char* kDocumentPage = "https://store-a.example.net/storage/v1/object/sign/report.pdf?token=x";
constexpr const char* kStartPage = "orvel://localhost/index.html?mode=start";

class MenuActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { build(testing::test_catalogue()); }

  // Everything must be registered on `builder` before `build_headless_app`. In the `sh -c` script,
  // `$0` is the first argument after the script, which is the URL being opened; each open appends
  // one line to the log. The ASSERT only returns from `build`, so the test keeps running with no
  // app.
  void build(catalogue::Catalogue catalogue) {
    shell = testing::make_shell(test_policy(), std::move(catalogue));
    builder.manage(shell);
    // The system's handler is replaced by a script that notes each URL it is given.
    builder.manage(std::make_shared<navigation::ExternalLauncher>(navigation::ExternalLauncher{
        {"/bin/sh", "-c", "printf '%s\\n' \"$0\" >> '" + opened_log().string() + "'"}}));
    builder.on_menu_event(handle_menu_event);
    autostart::add_launch_at_login(builder, shell->selected_flavour.identifier, shell->selected_flavour.productName);
    built = testing::build_headless_app(builder);
    ASSERT_TRUE(built.app);
  }

  // Returns the backend's headless window for `label`. That is the test-side handle with print,
  // reload and script records, not the app's own window object.
  std::shared_ptr<HeadlessWindow> open_window(const std::string& label, std::string_view page) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.first_url = platform::FirstUrl::external(parse(page));
    auto window = app().build_window(std::move(spec));
    EXPECT_TRUE(window);
    return built.backend->window(label);
  }

  platform::App& app() { return *built.app; }
  void press(const std::string& id) { app().dispatch_menu_event(id); }
  fs::path opened_log() const { return home.path() / "opened.log"; }
  // The launcher runs the script as a separate process, so the log fills in later. This polls
  // every 20 ms for up to 10 s until the log holds `expected_lines` newlines. On timeout it
  // returns whatever it last read, so the EXPECT shows the partial log. A missing log reads as
  // empty.
  std::string opened_urls(std::size_t expected_lines) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    do {
      std::ifstream file(opened_log());
      std::ostringstream contents;
      contents << file.rdbuf();
      text = contents.str();
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= expected_lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return text;
  }

  testing::TempHome home;
  std::shared_ptr<Shell> shell;
  platform::AppBuilder builder;
  testing::HeadlessApp built;
};

// With nothing focused, the target falls back to "main". A focused window takes precedence, and a
// window whose focus query fails is skipped as if it were unfocused.
TEST_F(MenuActionsTest, TargetIsTheFocusedWindowElseMain) {
  auto main = open_window("main", kPortalPage);
  auto document = open_window("document-1", kDocumentPage);
  EXPECT_EQ(target_window(app()).get(), main.get());

  document->set_focused(true);
  EXPECT_EQ(target_window(app()).get(), document.get());
  press("print");
  EXPECT_EQ(document->print_count(), 1);
  EXPECT_EQ(main->print_count(), 0);

  // A window whose focus query fails is passed over.
  document->fail_operation("is_focused");
  EXPECT_EQ(target_window(app()).get(), main.get());
  press("print");
  EXPECT_EQ(main->print_count(), 1);
}

// The window an event was chosen in beats the focused window. After handling, the target is back
// to focus-based choice.
TEST_F(MenuActionsTest, AnItemActsOnTheWindowItWasChosenIn) {
  auto main = open_window("main", kPortalPage);
  auto document = open_window("document-1", kDocumentPage);
  auto popup = open_window("portal-2", kPortalPage);
  main->set_focused(true);
  // Chosen in the menu bar of a window that does not have the focus.
  app().dispatch_menu_event("print", app().find_window("document-1"));
  app().dispatch_menu_event("reload", app().find_window("document-1"));
  EXPECT_EQ(document->print_count(), 1);
  EXPECT_EQ(document->reload_count(), 1);
  EXPECT_EQ(main->print_count(), 0);
  // The event's window counts only while its event is handled.
  EXPECT_EQ(target_window(app()).get(), main.get());

  // A window closed before its event arrives is passed over for the focused one.
  auto closed = app().find_window("portal-2");
  // Closing the popup before dispatch makes the event's window stale. The print then goes to the
  // focused main window instead.
  ASSERT_TRUE(popup->close());
  app().dispatch_menu_event("print", closed);
  EXPECT_EQ(popup->print_count(), 0);
  EXPECT_EQ(main->print_count(), 1);
}

// "portal-1" is neither main nor focused, so there is no target. Print and reload are dropped
// rather than sent to some other window.
TEST_F(MenuActionsTest, WithoutFocusOrMainThereIsNoTarget) {
  auto popup = open_window("portal-1", kPortalPage);
  EXPECT_EQ(target_window(app()), nullptr);
  press("print");
  press("reload");
  EXPECT_EQ(popup->print_count(), 0);
  EXPECT_EQ(popup->reload_count(), 0);
  EXPECT_TRUE(popup->evaluated_scripts().empty());
}

// The offline page carries the whole path, query and fragment of the portal page. The probe script
// is evaluated instead of a direct reload, so `reload_count` stays 0.
TEST_F(MenuActionsTest, ReloadOnAPortalPageRunsTheProbeWithTheOfflinePage) {
  auto main = open_window("main", kPortalPage);
  press("reload");
  std::string offline =
      "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.example.com&name=Orvel+Doctor"
      "&path=%2Fpatients%2F7%3Ftab%3Dnotes%23top&mode=offline";
  std::string expected =
      "(function(){var off=function(){location.replace(" + nlohmann::json(offline).dump() +
      ");};fetch(location.origin+'/manifest.webmanifest?desktop-check='+Date.now(),{method:'HEAD',cache:'no-store',"
      "credentials:'omit',keepalive:true}).then(function(){location.reload();},off);})();";
  ASSERT_EQ(main->evaluated_scripts().size(), 1u);
  EXPECT_EQ(main->evaluated_scripts()[0], expected);
  EXPECT_EQ(main->reload_count(), 0);
}

// A failed script evaluation falls back to an ordinary reload, so the item still has an effect.
TEST_F(MenuActionsTest, ReloadFallsBackToAPlainReloadWhenTheScriptFails) {
  auto main = open_window("main", kPortalPage);
  main->fail_operation("eval_script");
  press("reload");
  EXPECT_EQ(main->reload_count(), 1);
}

// The internal start page, a document page and about:blank are not portal pages, so each gets a
// plain reload with no script. The document is unfocused before the blank window is focused, so
// that the third press targets the blank window alone.
TEST_F(MenuActionsTest, OtherPagesReloadPlainly) {
  auto main = open_window("main", kStartPage);
  auto document = open_window("document-1", kDocumentPage);
  auto blank = open_window("portal-1", "about:blank");
  press("reload");
  EXPECT_EQ(main->reload_count(), 1);
  document->set_focused(true);
  press("reload");
  EXPECT_EQ(document->reload_count(), 1);
  document->set_focused(false);
  blank->set_focused(true);
  press("reload");
  EXPECT_EQ(blank->reload_count(), 1);
  for (auto& window : {main, document, blank}) EXPECT_TRUE(window->evaluated_scripts().empty());
  // A failing reload is ignored.
  blank->fail_operation("reload");
  press("reload");
}

// Without the current URL it cannot choose between the probe and a plain reload, so it does
// neither.
TEST_F(MenuActionsTest, AnUnreadablePageIsNotReloaded) {
  auto main = open_window("main", kPortalPage);
  main->fail_operation("current_url");
  press("reload");
  EXPECT_EQ(main->reload_count(), 0);
  EXPECT_TRUE(main->evaluated_scripts().empty());
}

// The addresses come from the test catalogue. `opened_urls(2)` waits for both asynchronous opens
// before searching the log.
TEST_F(MenuActionsTest, SupportAndWebsiteGoToTheSystemHandler) {
  open_window("main", kPortalPage);
  press("support");
  press("website");
  std::string opened = opened_urls(2);
  EXPECT_NE(opened.find("mailto:help@example.com\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find("https://www.example.com/\n"), std::string::npos) << opened;
}

// Ids must match exactly, so different case, a trailing space or an empty id does nothing. No
// settings folder is written, and the 100 ms wait gives any asynchronous open time to show in the
// log before its absence is checked.
TEST_F(MenuActionsTest, UnknownIdsDoNothing) {
  auto main = open_window("main", kPortalPage);
  for (const char* id : {"Print", "print ", "", "zoom", "about", "quit", "Check-Updates"}) press(id);
  EXPECT_EQ(main->print_count(), 0);
  EXPECT_EQ(main->reload_count(), 0);
  EXPECT_TRUE(main->evaluated_scripts().empty());
  EXPECT_DOUBLE_EQ(main->zoom(), 1.0);
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.0);
  EXPECT_FALSE(fs::exists(home.path() / ".config"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(opened_log()));
}

// The menu bar is installed with the current login state as the check item's start value. Each
// press toggles the XDG autostart entry, named after the flavour identifier, and the check mark
// follows it.
TEST_F(MenuActionsTest, OpenAtLoginThroughTheMenu) {
  ASSERT_TRUE(install_menu_bar(app(), *shell, {}, autostart::is_launch_at_login_enabled(app())));
  auto item = built.backend->check_item("autostart");
  auto entry = home.path() / ".config" / "autostart" / "com.example.desktop.doctor.desktop";
  press("autostart");
  EXPECT_TRUE(fs::is_regular_file(entry));
  EXPECT_TRUE(item->is_checked());
  press("autostart");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(item->is_checked());
}

// The Context is built with an empty asset table and empty fields. The dialog is answered OK so
// the check can finish, and `wait_idle` lets its background work end before the app is torn down.
TEST(CheckForUpdatesItem, StartsAnInteractiveCheck) {
  // With no usable update feed the interactive check ends in its failure dialog.
  platform::AppBuilder builder;
  builder.manage(testing::make_shell());
  builder.manage(std::make_shared<updates::UpdateState>());
  builder.on_menu_event(handle_menu_event);
  auto built = testing::build_headless_app(
      builder, std::make_shared<config::Context>(config::Context{{}, assets::AssetTable({}, 0, {}), {}, {}}));
  ASSERT_TRUE(built.app);
  built.app->dispatch_menu_event("check-updates");
  ASSERT_TRUE(built.backend->pump_until([&] { return built.backend->dialog_count() == 1; }));
  auto dialogs = built.backend->take_dialogs();
  EXPECT_EQ(dialogs[0].dialog.title, updates::kCheckFailedTitle);
  dialogs[0].on_answer(platform::DialogAnswer::ok());
  built.app->runtime().wait_idle();
}

// The support link has no scheme and the website has a space in its host, so neither parses as a
// URL.
class BrokenLinksTest : public MenuActionsTest {
 protected:
  void SetUp() override {
    auto catalogue = testing::test_catalogue();
    catalogue.supportUrl = "help@example.com";
    catalogue.websiteUrl = "https://exa mple.com/";
    build(std::move(catalogue));
  }
};

// The 200 ms sleep gives a wrongly started asynchronous open time to reach the log before its
// absence is checked.
TEST_F(BrokenLinksTest, ALinkThatDoesNotParseDoesNothing) {
  press("support");
  press("website");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(opened_log()));
}

}  // namespace
}  // namespace orvel::menu
