#include "autostart/launch_at_login.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include "autostart/toggle.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"

namespace orvel::autostart {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessCheckItem;

constexpr const char* kName = "com.example.desktop.doctor";

class LaunchAtLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home.path() / "Library");
    builder.manage(shell);
    add_launch_at_login(builder, kName);
    built = testing::build_headless_app(builder);
    ASSERT_TRUE(built.app);
    shell->autostart_item.set(item);
  }
  platform::App& app() { return *built.app; }
  fs::path plist() const { return home.path() / "Library" / "LaunchAgents" / (std::string(kName) + ".plist"); }
  void toggle() { toggle_launch_at_login(app(), *shell); }

  testing::TempHome home;
  std::shared_ptr<Shell> shell = testing::make_shell();
  std::shared_ptr<HeadlessCheckItem> item = std::make_shared<HeadlessCheckItem>("autostart", false);
  platform::AppBuilder builder;
  testing::HeadlessApp built;
};

TEST_F(LaunchAtLoginTest, SetUpFixesTheCanonicalProgramAndTheHome) {
  auto facility = launch_at_login(app());
  ASSERT_TRUE(facility);
  EXPECT_EQ(facility->name(), kName);
  EXPECT_EQ(facility->agent()->plist_path(), plist());
  toggle();
  std::ifstream file(plist());
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<array><string>" + fs::canonical("/proc/self/exe").string() + "</string></array>"),
            std::string::npos);
}

TEST_F(LaunchAtLoginTest, ToggleSwitchesTheFileAndTheMark) {
  EXPECT_FALSE(is_launch_at_login_enabled(app()));
  toggle();
  EXPECT_TRUE(fs::exists(plist()));
  EXPECT_TRUE(item->is_checked());
  EXPECT_TRUE(is_launch_at_login_enabled(app()));
  toggle();
  EXPECT_FALSE(fs::exists(plist()));
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, AHandMadeFileCountsAsOnAndIsRemoved) {
  fs::create_directories(plist().parent_path());
  std::ofstream(plist()) << "anything";
  ASSERT_TRUE(item->set_checked(true));
  EXPECT_TRUE(is_launch_at_login_enabled(app()));
  toggle();
  EXPECT_FALSE(fs::exists(plist()));
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, MissingLibraryLeavesItOff) {
  fs::remove_all(home.path() / "Library");
  toggle();
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, UnwritableFolderLeavesItOff) {
  // Not a folder at all: fails for every user, root included.
  std::ofstream(home.path() / "Library" / "LaunchAgents") << "";
  toggle();
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, ReadOnlyFolderLeavesItOff) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directories(plist().parent_path());
  fs::permissions(plist().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  toggle();
  EXPECT_FALSE(fs::exists(plist()));
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, FailedRemovalKeepsTheMarkOn) {
  fs::create_directories(plist() / "inside");
  toggle();
  EXPECT_TRUE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, MarkFailuresAndAMissingItemAreIgnored) {
  item->fail_updates = true;
  toggle();
  EXPECT_TRUE(fs::exists(plist()));
  EXPECT_FALSE(item->is_checked());
  shell->autostart_item.set(nullptr);
  toggle();
  EXPECT_FALSE(fs::exists(plist()));
}

TEST(LaunchAtLoginSetUp, AProgramPathThatCannotBeFoundFailsTheBuild) {
  platform::AppBuilder builder;
  auto handle = std::make_shared<LaunchAtLogin>(kName);
  builder.add_facility(make_launch_at_login(handle, "/nonexistent/orvel-link"));
  auto built = testing::build_headless_app(builder);
  EXPECT_FALSE(built.app);
  EXPECT_FALSE(handle->is_enabled());
  EXPECT_FALSE(handle->enable());
  EXPECT_FALSE(handle->disable());
}

TEST(LaunchAtLoginSetUp, AnEmptyHomeFallsBackToTheAccountRecord) {
  testing::TempHome home;
  ::setenv("HOME", "", 1);
  LaunchAtLogin facility(kName);
  ASSERT_TRUE(facility.set_up("/proc/self/exe"));
  passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(facility.agent()->plist_path(),
            fs::path(account->pw_dir) / "Library" / "LaunchAgents" / (std::string(kName) + ".plist"));
}

TEST(LaunchAtLoginSetUp, WithoutTheFacilityItReadsAsOff) {
  platform::AppBuilder builder;
  auto built = testing::build_headless_app(builder);
  ASSERT_TRUE(built.app);
  EXPECT_FALSE(launch_at_login(*built.app));
  EXPECT_FALSE(is_launch_at_login_enabled(*built.app));
}

}  // namespace
}  // namespace orvel::autostart
