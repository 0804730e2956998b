#include "autostart/launch_at_login.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "autostart/toggle.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"
#include "platform/private_tmpfs.h"
#include "support/file_text.h"

namespace orvel::autostart {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessCheckItem;

constexpr const char* kName = "com.example.desktop.doctor";

using orvel::testing::read_file;

class LaunchAtLoginTest : public ::testing::Test {
 protected:
  void SetUp() override { build(); }
  void build() {
    builder.manage(shell);
    add_launch_at_login(builder, kName, "Orvel Doctor");
    built = testing::build_headless_app(builder);
    ASSERT_TRUE(built.app);
    shell->autostart_item.set(item);
  }
  platform::App& app() { return *built.app; }
  fs::path entry() const { return home.path() / ".config" / "autostart" / (std::string(kName) + ".desktop"); }
  void toggle() { toggle_launch_at_login(app(), *shell); }

  testing::TempHome home;
  std::shared_ptr<Shell> shell = testing::make_shell();
  std::shared_ptr<HeadlessCheckItem> item = std::make_shared<HeadlessCheckItem>("autostart", false);
  platform::AppBuilder builder;
  testing::HeadlessApp built;
};

TEST_F(LaunchAtLoginTest, OnLinuxItIsAnAutostartEntryStartingTheCanonicalProgram) {
  auto facility = launch_at_login(app());
  ASSERT_TRUE(facility);
  EXPECT_EQ(facility->name(), kName);
  EXPECT_EQ(facility->entry()->path(), entry());
  toggle();
  EXPECT_EQ(read_file(entry()), "[Desktop Entry]\nType=Application\nName=Orvel Doctor\nExec=\"" +
                                    fs::canonical("/proc/self/exe").string() + "\"\n");
}

TEST_F(LaunchAtLoginTest, ToggleSwitchesTheFileAndTheMark) {
  EXPECT_FALSE(is_launch_at_login_enabled(app()));
  toggle();
  EXPECT_TRUE(fs::is_regular_file(entry()));
  EXPECT_TRUE(item->is_checked());
  EXPECT_TRUE(is_launch_at_login_enabled(app()));
  toggle();
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, MissingFoldersAreMadeForTheUserAloneEvenOnAFreshHome) {
  const mode_t old_mask = ::umask(022);
  toggle();
  ::umask(old_mask);
  EXPECT_TRUE(item->is_checked());
  struct stat metadata {};
  ASSERT_EQ(::stat((home.path() / ".config").c_str(), &metadata), 0);
  EXPECT_EQ(metadata.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(entry().parent_path().c_str(), &metadata), 0);
  EXPECT_EQ(metadata.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

TEST(LaunchAtLoginPlace, FollowsXdgConfigHome) {
  testing::TempHome home;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "settings").c_str(), 1);
  LaunchAtLogin facility(kName, "Orvel Doctor");
  ASSERT_TRUE(facility.set_up("/proc/self/exe"));
  EXPECT_EQ(facility.entry()->path(), home.path() / "settings" / "autostart" / (std::string(kName) + ".desktop"));
  EXPECT_TRUE(facility.enable());
  EXPECT_TRUE(fs::is_regular_file(*facility.entry()->path()));
}

TEST_F(LaunchAtLoginTest, AHandMadeFileCountsAsOnAndIsRemoved) {
  fs::create_directories(entry().parent_path());
  std::ofstream(entry()) << "anything";
  ASSERT_TRUE(item->set_checked(true));
  EXPECT_TRUE(is_launch_at_login_enabled(app()));
  toggle();
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, UnwritableFolderLeavesItOff) {
  // Not a folder at all: fails for every user, root included.
  fs::create_directories(home.path() / ".config");
  std::ofstream(entry().parent_path()) << "";
  toggle();
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, AFullDiskLeavesNoFileAndTheItemOffAtThisLaunchAndTheNext) {
  auto disk = testing::PrivateTmpfs::mount(entry().parent_path(), "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  disk->fill();
  toggle();
  EXPECT_FALSE(fs::exists(fs::symlink_status(entry())));
  EXPECT_FALSE(item->is_checked());
  for (const auto& left : fs::directory_iterator(entry().parent_path())) {
    EXPECT_EQ(left.path().filename(), ".filler");
  }
  LaunchAtLogin next_launch(kName, "Orvel Doctor");
  ASSERT_TRUE(next_launch.set_up("/proc/self/exe"));
  EXPECT_FALSE(next_launch.is_enabled().value());
}

TEST_F(LaunchAtLoginTest, AReadOnlyFolderLeavesTheMarkAsTheFileStands) {
  auto disk = testing::PrivateTmpfs::mount(entry().parent_path(), "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  ASSERT_TRUE(disk->make_read_only());
  toggle();
  EXPECT_FALSE(item->is_checked());

  ASSERT_TRUE(disk->make_writable());
  toggle();
  ASSERT_TRUE(item->is_checked());
  ASSERT_TRUE(disk->make_read_only());
  toggle();  // the removal fails
  EXPECT_TRUE(fs::is_regular_file(entry()));
  EXPECT_TRUE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, MarkFailuresAndAMissingItemAreIgnored) {
  item->fail_updates = true;
  toggle();
  EXPECT_TRUE(fs::exists(entry()));
  EXPECT_FALSE(item->is_checked());
  shell->autostart_item.set(nullptr);
  toggle();
  EXPECT_FALSE(fs::exists(entry()));
}

// The macOS form, through the same facility.
TEST(LaunchAtLoginSetUp, TheLaunchAgentFormWritesThePropertyListAndNeedsLibrary) {
  testing::TempHome home;
  LaunchAtLogin facility(kName, "Orvel Doctor");
  ASSERT_TRUE(facility.set_up("/proc/self/exe", files::LoginStartForm::LaunchAgent));
  auto plist = home.path() / "Library" / "LaunchAgents" / (std::string(kName) + ".plist");
  EXPECT_EQ(facility.entry()->path(), plist);
  EXPECT_FALSE(facility.enable());
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
  fs::create_directories(home.path() / "Library");
  ASSERT_TRUE(facility.enable());
  EXPECT_NE(read_file(plist).find("<array><string>" + fs::canonical("/proc/self/exe").string() + "</string></array>"),
            std::string::npos);
  EXPECT_TRUE(facility.is_enabled().value());
  ASSERT_TRUE(facility.disable());
  EXPECT_FALSE(fs::exists(plist));
}

TEST(LaunchAtLoginSetUp, AProgramPathThatCannotBeFoundFailsTheBuild) {
  platform::AppBuilder builder;
  auto handle = std::make_shared<LaunchAtLogin>(kName, "Orvel Doctor");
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
  LaunchAtLogin facility(kName, "Orvel Doctor");
  ASSERT_TRUE(facility.set_up("/proc/self/exe"));
  passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(facility.entry()->path(),
            fs::path(account->pw_dir) / ".config" / "autostart" / (std::string(kName) + ".desktop"));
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
