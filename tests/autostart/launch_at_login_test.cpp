/*
 * Tests of the launch-at-login facility in a headless app. On Linux the facility is an XDG
 * autostart .desktop entry in the user's config folder; on macOS it is a launch agent. The fixture
 * builds the app with the facility and a check item, and toggle_launch_at_login writes or removes
 * the entry and then sets the item's mark. The parameterised LoginStateTest prepares user and
 * system entries before the build. It then checks, through the installed login runner's --list
 * output, that the mark matches what the next login would start. Other tests cover refused program
 * paths, XDG_CONFIG_HOME, the HOME fallback, full or read-only folders and a failed build.
 */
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
#include "autostart/autostart_entry.h"
#include "autostart/login_runners.h"
#include "support/environment.h"
#include "support/file_text.h"

namespace orvel::autostart {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessCheckItem;

constexpr const char* kName = "com.example.desktop.doctor";

using orvel::testing::read_file;

class LaunchAtLoginTest : public ::testing::Test {
 protected:
  // SetUp only builds the app; LoginStateTest writes its entry files first and then calls this, so
  // the build sees them.
  void SetUp() override { build(); }
  void build() {
    builder.manage(shell);
    add_launch_at_login(builder, kName, "Orvel Doctor");
    built = testing::build_headless_app(builder);
    ASSERT_TRUE(built.app);
    // The item is handed to the shell after the build, and each toggle sets its mark.
    shell->autostart_item.set(item);
  }
  platform::App& app() { return *built.app; }
  fs::path entry() const { return home.path() / ".config" / "autostart" / (std::string(kName) + ".desktop"); }
  void toggle() { toggle_launch_at_login(app(), *shell); }

  testing::TempHome home;
  // The system's settings folders, most important first, for the system's
  // autostart entries.
  fs::path site = home.path() / "site";
  fs::path vendor = home.path() / "vendor";
  // Declared after home, whose path site and vendor use. XDG_CONFIG_DIRS lists site before vendor,
  // separated by a colon, so an entry in site masks one of the same name in vendor.
  testing::ScopedVariable config_dirs{"XDG_CONFIG_DIRS", site.string() + ":" + vendor.string()};
  std::shared_ptr<Shell> shell = testing::make_shell();
  std::shared_ptr<HeadlessCheckItem> item = std::make_shared<HeadlessCheckItem>("autostart", false);
  platform::AppBuilder builder;
  testing::HeadlessApp built;
};

// The entry's Exec holds the canonical path of the running test binary, in quotes.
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
  // Under umask 022, folders made with a default mode would come out 0755; the checks below demand
  // 0700 for both .config and autostart.
  const mode_t old_mask = ::umask(022);
  toggle();
  ::umask(old_mask);
  EXPECT_TRUE(item->is_checked());
  struct stat metadata {};
  ASSERT_EQ(::stat((home.path() / ".config").c_str(), &metadata), 0);
  EXPECT_EQ(metadata.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(entry().parent_path().c_str(), &metadata), 0);
  EXPECT_EQ(metadata.st_mode & 0777, 0700u);
  // The Linux form never touches the macOS Library folder.
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

// ---- the check mark and the next login agree ----

constexpr const char* kStarts = "[Desktop Entry]\nType=Application\nName=Orvel Doctor\nExec=/opt/orvel/orvel-doctor\n";
// As a desktop's "startup applications" settings turn an entry off.
constexpr const char* kTurnedOff =
    "[Desktop Entry]\nType=Application\nName=Orvel Doctor\nExec=/opt/orvel/orvel-doctor\nHidden=true\n";
// Hidden=false does not hide the entry; the runner still starts it.
constexpr const char* kNotHidden =
    "[Desktop Entry]\nType=Application\nName=Orvel Doctor\nExec=/opt/orvel/orvel-doctor\nHidden=false\n";
// Files that no login runner reads as an entry: an empty one, one that is no key file.
constexpr const char* kEmpty = "";
// Text with no [Desktop Entry] group; per the cases below, it does not mask a system entry of the
// same name.
constexpr const char* kNoKeyFile = "anything";

// What the user's autostart folder must hold after one toggle: no file, our own entry, or a hidden
// entry.
enum class UserEntry { None, Ours, Hidden };

struct LoginCase {
  const char* name;
  const char* user;    // the user's entry before, or nullptr
  const char* site;    // the first system folder's
  const char* vendor;  // the second's
  bool on;             // the mark at start
  UserEntry chosen;    // the user's entry once the item is chosen
};

// Read each row as the files before the build, the expected mark, and what one toggle leaves. In
// system_entry the site folder starts the program, so the mark is on; turning it off leaves the
// system file alone and writes a hidden user entry of the same name instead. In
// first_system_folder_hides_the_second, site's Hidden=true entry masks vendor's, so the mark is
// off, and turning it on writes our own user entry.
const LoginCase kLoginCases[] = {
    {"nothing", nullptr, nullptr, nullptr, false, UserEntry::Ours},
    {"users_entry", kStarts, nullptr, nullptr, true, UserEntry::None},
    {"users_entry_turned_off", kTurnedOff, nullptr, nullptr, false, UserEntry::Ours},
    {"users_entry_hidden_false", kNotHidden, nullptr, nullptr, true, UserEntry::None},
    {"users_empty_file", kEmpty, nullptr, nullptr, false, UserEntry::Ours},
    {"system_entry", nullptr, kStarts, nullptr, true, UserEntry::Hidden},
    {"system_entry_turned_off_by_user", kTurnedOff, kStarts, nullptr, false, UserEntry::Ours},
    {"system_entry_and_users_entry", kStarts, kStarts, nullptr, true, UserEntry::Hidden},
    {"system_entry_under_users_file_no_entry", kNoKeyFile, kStarts, nullptr, true, UserEntry::Hidden},
    {"second_system_folders_entry", nullptr, nullptr, kStarts, true, UserEntry::Hidden},
    {"first_system_folder_hides_the_second", nullptr, kTurnedOff, kStarts, false, UserEntry::Ours},
};

class LoginStateTest : public LaunchAtLoginTest, public ::testing::WithParamInterface<LoginCase> {
 protected:
  void SetUp() override {
    const auto& c = GetParam();
    const std::string name = std::string(kName) + ".desktop";
    if (c.user) testing::write_file(entry(), c.user);
    if (c.site) testing::write_file(site / "autostart" / name, c.site);
    if (c.vendor) testing::write_file(vendor / "autostart" / name, c.vendor);
    LaunchAtLoginTest::SetUp();
  }
  // What openbox's login runner would do at the next login.
  bool openbox_starts() {
    // If the runner was not found, runner holds its bare name and posix_spawnp searches PATH; a
    // failed start leaves status -1, and this check fails.
    auto listed = testing::run({runner.string(), "--list"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    // An entry the listing does not mention counts as not started.
    return testing::openbox_would_start(listed.output, entry().filename()).value_or(false);
  }
  fs::path runner = testing::openbox_login_runner().value_or("openbox-xdg-autostart");
};

TEST_P(LoginStateTest, TheMarkIsWhatTheNextLoginDoes) {
  const auto& c = GetParam();
  const bool at_start = is_launch_at_login_enabled(app());
  EXPECT_EQ(at_start, c.on);
  // Before and after each toggle, the mark must agree with what the runner would do.
  EXPECT_EQ(openbox_starts(), at_start);

  toggle();
  EXPECT_EQ(item->is_checked(), !c.on);
  EXPECT_EQ(openbox_starts(), item->is_checked());
  switch (c.chosen) {
    // symlink_status, so a dangling link left in the entry's place still counts as present.
    case UserEntry::None: EXPECT_FALSE(fs::exists(fs::symlink_status(entry()))); break;
    case UserEntry::Ours:
      EXPECT_EQ(read_file(entry()), autostart_entry_text("Orvel Doctor", fs::canonical("/proc/self/exe")).value());
      break;
    case UserEntry::Hidden: EXPECT_EQ(read_file(entry()), hidden_entry_text("Orvel Doctor").value()); break;
  }

  // Chosen twice, it is back where it was.
  toggle();
  EXPECT_EQ(item->is_checked(), c.on);
  EXPECT_EQ(openbox_starts(), c.on);
  // The system file is never changed; where no site file was written, read_file is expected to
  // give empty text.
  EXPECT_EQ(read_file(site / "autostart" / entry().filename()), c.site ? c.site : "");
}

INSTANTIATE_TEST_SUITE_P(Entries, LoginStateTest, ::testing::ValuesIn(kLoginCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What no login runner could start is refused like a failed write: the item stays off.
TEST(LaunchAtLoginRefusal, AProgramPathThatNotEveryRunnerCanStartIsNotWritten) {
  // Each odd character goes into a folder name on the program's path.
  for (const char* odd : {"%", "\"", "`", "$", "\\", "\t", "\xE9"}) {
    testing::TempHome home;
    const auto program = home.path() / (std::string("Orvel ") + odd) / "orvel-doctor";
    testing::write_file(program, "");
    LaunchAtLogin facility(kName, "Orvel Doctor");
    // set_up accepts the path and only enable refuses it, before any folder is made, since .config
    // must stay absent.
    ASSERT_TRUE(facility.set_up(program));
    EXPECT_FALSE(facility.enable()) << odd;
    EXPECT_FALSE(facility.is_enabled().value()) << odd;
    EXPECT_FALSE(fs::exists(home.path() / ".config")) << odd;
  }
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

TEST_F(LaunchAtLoginTest, UnwritableFolderLeavesItOff) {
  // Not a folder at all: fails for every user, root included.
  fs::create_directories(home.path() / ".config");
  // A plain file with the autostart folder's name.
  std::ofstream(entry().parent_path()) << "";
  toggle();
  EXPECT_FALSE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, AFullDiskLeavesNoFileAndTheItemOffAtThisLaunchAndTheNext) {
  // A 64k tmpfs over the autostart folder, filled so that any write runs out of space.
  auto disk = testing::PrivateTmpfs::mount(entry().parent_path(), "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  disk->fill();
  toggle();
  EXPECT_FALSE(fs::exists(fs::symlink_status(entry())));
  EXPECT_FALSE(item->is_checked());
  // Only the filler may remain, so a failed write leaves no temporary or partial entry behind.
  for (const auto& left : fs::directory_iterator(entry().parent_path())) {
    EXPECT_EQ(left.path().filename(), ".filler");
  }
  // A fresh facility, as at the next start, reads the state from disk and must find it off.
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
  // Once the folder is writable again, the same toggle succeeds and turns the mark on.
  toggle();
  ASSERT_TRUE(item->is_checked());
  ASSERT_TRUE(disk->make_read_only());
  toggle();  // the removal fails
  EXPECT_TRUE(fs::is_regular_file(entry()));
  EXPECT_TRUE(item->is_checked());
}

TEST_F(LaunchAtLoginTest, MarkFailuresAndAMissingItemAreIgnored) {
  // The item refuses updates to its mark, yet the entry is still written while the mark stays
  // unchecked.
  item->fail_updates = true;
  toggle();
  EXPECT_TRUE(fs::exists(entry()));
  EXPECT_FALSE(item->is_checked());
  // With no item at all the toggle still works: it reads the file, finds the entry enabled and
  // removes it.
  shell->autostart_item.set(nullptr);
  toggle();
  EXPECT_FALSE(fs::exists(entry()));
}

// The macOS form, through the same facility.
TEST(LaunchAtLoginSetUp, TheLaunchAgentFormWritesThePropertyListAndNeedsLibrary) {
  testing::TempHome home;
  LaunchAtLogin facility(kName, "Orvel Doctor");
  // Asked for the launch agent form, the facility puts its entry as a property list under
  // Library/LaunchAgents.
  ASSERT_TRUE(facility.set_up("/proc/self/exe", files::LoginStartForm::LaunchAgent));
  auto plist = home.path() / "Library" / "LaunchAgents" / (std::string(kName) + ".plist");
  EXPECT_EQ(facility.entry()->path(), plist);
  // Without Library, enable fails and does not create it; once Library exists, enable succeeds.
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
  // A program path that does not exist makes the build fail.
  builder.add_facility(make_launch_at_login(handle, "/nonexistent/orvel-link"));
  auto built = testing::build_headless_app(builder);
  EXPECT_FALSE(built.app);
  // The handle was never set up, so each operation reports failure.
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
  // Without the facility there is no handle, and launch at login reads as off.
  EXPECT_FALSE(launch_at_login(*built.app));
  EXPECT_FALSE(is_launch_at_login_enabled(*built.app));
}

}  // namespace
}  // namespace orvel::autostart
