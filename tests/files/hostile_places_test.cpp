// The program's files where the disk or the user left something odd: a full
// disk as HOME, and a link, a dangling link or a folder at a file's path.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "autostart/launch_at_login.h"
#include "autostart/toggle.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"
#include "platform/private_tmpfs.h"
#include "prefs/preferences_file.h"
#include "prefs/zoom.h"
#include "window_state/placement_file.h"
#include "support/file_text.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using window_state::PlacementTable;
using window_state::WindowPlacement;

constexpr const char* kIdentifier = "com.example.desktop.doctor";

using orvel::testing::read_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const PlacementTable kBefore{{"main", WindowPlacement{1200, 760, 50, 60, 7, 8, false, true, true, false}}};
const PlacementTable kAfter{{"main", WindowPlacement{1440, 900, 300, 200, 50, 60, false, true, true, false}}};

TEST(FullDiskAsHome, EveryFileKeepsItsLastWholeStateAndOpenAtLoginStaysOff) {
  TempHome home;
  auto disk = PrivateTmpfs::mount(home.path(), "256k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  auto shell = make_shell();
  platform::AppBuilder builder;
  builder.manage(shell);
  autostart::add_launch_at_login(builder, kIdentifier, "Orvel Doctor");
  auto built = build_headless_app(builder);
  ASSERT_TRUE(built.app);
  auto item = std::make_shared<platform::headless::HeadlessCheckItem>("autostart", false);
  shell->autostart_item.set(item);

  const fs::path data = home.path() / ".config" / kIdentifier;
  prefs::zoom_action(*built.app, *shell, prefs::ZoomAction::In);
  ASSERT_TRUE(window_state::write_placement_file(data, kBefore));
  ASSERT_EQ(read_file(data / "preferences.json"), prefs::preferences_text(1.1));
  disk->fill();

  prefs::zoom_action(*built.app, *shell, prefs::ZoomAction::In);
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.25);  // the factor in memory is as the action made it
  EXPECT_FALSE(window_state::write_placement_file(data, kAfter));
  autostart::toggle_launch_at_login(*built.app, *shell);

  EXPECT_EQ(read_file(data / "preferences.json"), prefs::preferences_text(1.1));
  EXPECT_EQ(read_file(data / ".window-state.json"), window_state::placement_table_text(kBefore));
  EXPECT_EQ(names_in(data), (std::vector<std::string>{".window-state.json", "preferences.json"}));
  EXPECT_FALSE(item->is_checked());
  const fs::path autostart = home.path() / ".config" / "autostart";
  EXPECT_TRUE(!fs::exists(autostart) || names_in(autostart).empty());
  EXPECT_FALSE(autostart::is_launch_at_login_enabled(*built.app));
}

// A link at a file's path is replaced, never written through; a folder there
// is left alone and the save fails silently.
struct OddEntry {
  const char* name;
  void (*make)(const fs::path& at, const fs::path& elsewhere);
};

const OddEntry kOddEntries[] = {
    {"link_to_another_file",
     [](const fs::path& at, const fs::path& elsewhere) {
       std::ofstream(elsewhere) << "the user's own file";
       fs::create_symlink(elsewhere, at);
     }},
    {"dangling_link", [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); }},
    {"folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "inside"); }},
};

struct SavedFile {
  const char* name;
  const char* file_name;
  void (*save)(const fs::path& folder);
  std::string (*text)();
};

const SavedFile kSavedFiles[] = {
    {"preferences", "preferences.json", [](const fs::path& folder) { prefs::write_preferences(folder, 1.25); },
     [] { return prefs::preferences_text(1.25); }},
    {"placement", ".window-state.json",
     [](const fs::path& folder) { (void)window_state::write_placement_file(folder, kAfter); },
     [] { return window_state::placement_table_text(kAfter); }},
};

void PrintTo(const SavedFile& file, std::ostream* out) { *out << file.name; }
void PrintTo(const OddEntry& entry, std::ostream* out) { *out << entry.name; }

class OddEntryTest : public ::testing::TestWithParam<std::tuple<SavedFile, OddEntry>> {};

TEST_P(OddEntryTest, IsReplacedAsANameOrLeftAlone) {
  const auto& [saved, odd] = GetParam();
  TempHome home;
  const fs::path data = home.path() / ".config" / kIdentifier;
  fs::create_directories(data);
  const fs::path path = data / saved.file_name;
  const fs::path elsewhere = home.path() / "elsewhere";
  odd.make(path, elsewhere);
  const bool was_folder = fs::is_directory(fs::symlink_status(path));
  const std::string elsewhere_before = fs::exists(elsewhere) ? read_file(elsewhere) : "(none)";

  saved.save(data);

  if (was_folder) {
    EXPECT_TRUE(fs::is_directory(path / "inside"));
  } else {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(read_file(path), saved.text());
  }
  EXPECT_EQ(fs::exists(elsewhere) ? read_file(elsewhere) : "(none)", elsewhere_before);
  EXPECT_EQ(names_in(data), std::vector<std::string>{saved.file_name});
}

INSTANTIATE_TEST_SUITE_P(AtEachPath, OddEntryTest,
                         ::testing::Combine(::testing::ValuesIn(kSavedFiles), ::testing::ValuesIn(kOddEntries)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace orvel::testing
