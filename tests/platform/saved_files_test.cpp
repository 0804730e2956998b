// Saving a file whole, making the folders it goes into, the data folder's
// place and the one-time carry-over from the place earlier builds used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "menu/temp_home.h"
#include "platform/carry_over.h"
#include "platform/create_folders.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/private_tmpfs.h"
#include "support/file_text.h"

namespace orvel::platform {
namespace {

namespace fs = std::filesystem;

using orvel::testing::read_file;

using orvel::testing::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat metadata {};
  EXPECT_EQ(::lstat(path.c_str(), &metadata), 0) << path;
  return metadata.st_mode & 07777;
}

// Everything in `folder`, so that a temporary file left behind shows.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

class ReplaceFileTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path folder = home.path() / "data";
  fs::path target = folder / "preferences.json";
};

TEST_F(ReplaceFileTest, WritesTheWholeFileWithTheModeAsMaskedAndLeavesNothingElse) {
  fs::create_directories(folder);
  Umask mask(027);
  ASSERT_TRUE(replace_file(target, "first, and longer", 0666));
  ASSERT_TRUE(replace_file(target, "second", 0666));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"preferences.json"});
}

struct OddEntry {
  const char* name;
  void (*make)(const fs::path& at, const fs::path& elsewhere);
  bool saved;
};

// What the user (or anyone) may have left at the path: the path is the
// program's own, so it is replaced as a name and never followed.
const OddEntry kOddEntries[] = {
    {"link_to_another_file",
     [](const fs::path& at, const fs::path& elsewhere) {
       write_file(elsewhere, "the user's own file");
       fs::create_symlink(elsewhere, at);
     },
     true},
    {"dangling_link", [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); }, true},
    {"folder",
     [](const fs::path& at, const fs::path&) {
       fs::create_directories(at);
       write_file(at / "inside", "kept");
     },
     false},
};

class OddEntryTest : public ReplaceFileTest, public ::testing::WithParamInterface<OddEntry> {};

TEST_P(OddEntryTest, IsReplacedAsANameOrLeftAlone) {
  fs::create_directories(folder);
  const fs::path elsewhere = home.path() / "elsewhere" / "file";
  fs::create_directories(elsewhere.parent_path());
  GetParam().make(target, elsewhere);
  const bool elsewhere_existed = fs::exists(elsewhere);
  const std::string elsewhere_text = elsewhere_existed ? read_file(elsewhere) : "";

  auto saved = replace_file(target, "new", 0666);

  EXPECT_EQ(saved.ok(), GetParam().saved);
  if (GetParam().saved) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(read_file(target), "new");
  } else {
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target)));
    EXPECT_EQ(read_file(target / "inside"), "kept");
  }
  // Nothing was written through the link.
  EXPECT_EQ(fs::exists(elsewhere), elsewhere_existed);
  if (elsewhere_existed) {
    EXPECT_EQ(read_file(elsewhere), elsewhere_text);
  }
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"preferences.json"});
}

INSTANTIATE_TEST_SUITE_P(AtThePath, OddEntryTest, ::testing::ValuesIn(kOddEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplaceFileTest, AMissingFolderFails) {
  EXPECT_FALSE(replace_file(target, "x", 0666));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ReplaceFileTest, AFullOrReadOnlyDiskKeepsTheOldFileAndLeavesNoOther) {
  auto disk = testing::PrivateTmpfs::mount(folder, "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  ASSERT_TRUE(replace_file(target, "old", 0666));
  disk->fill();
  EXPECT_FALSE(replace_file(target, "new", 0666));
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{".filler", "preferences.json"}));

  fs::remove(folder / ".filler");
  ASSERT_TRUE(disk->make_read_only());
  EXPECT_FALSE(replace_file(target, "new", 0666));
  EXPECT_EQ(read_file(target), "old");
}

TEST(CreateFolders, MakesEachMissingFolderWithTheModeAndTakesExistingOnesAsTheyAre) {
  testing::TempHome home;
  Umask mask(0);
  fs::create_directories(home.path() / "real");
  fs::create_symlink(home.path() / "real", home.path() / "linked");
  ASSERT_TRUE(create_folders(home.path() / "linked" / "a" / "b", 0700));
  EXPECT_TRUE(fs::is_directory(home.path() / "real" / "a" / "b"));
  EXPECT_EQ(mode_of(home.path() / "real" / "a"), 0700u);
  EXPECT_EQ(mode_of(home.path() / "real" / "a" / "b"), 0700u);
  EXPECT_TRUE(create_folders(home.path() / "linked" / "a" / "b", 0700));

  write_file(home.path() / "plain", "x");
  EXPECT_FALSE(create_folders(home.path() / "plain" / "c", 0700));
  fs::create_symlink(home.path() / "gone", home.path() / "dangling");
  EXPECT_FALSE(create_folders(home.path() / "dangling" / "c", 0700));
  EXPECT_FALSE(fs::exists(home.path() / "gone"));
}

TEST(DataFolder, FollowsTheXdgRulesOnLinuxAndRemembersTheMacFolder) {
  testing::TempHome home;  // also puts XDG_CONFIG_HOME back as it was
  const std::string id = "com.example.desktop.doctor";
  EXPECT_EQ(data_folder(id), home.path() / ".config" / id);
  EXPECT_EQ(autostart_folder(), home.path() / ".config" / "autostart");
  EXPECT_EQ(earlier_data_folder(id), home.path() / "Library" / "Application Support" / id);
  EXPECT_EQ(login_start_form(), LoginStartForm::AutostartEntry);

  ::setenv("XDG_CONFIG_HOME", (home.path() / "settings").c_str(), 1);
  EXPECT_EQ(data_folder(id), home.path() / "settings" / id);
  EXPECT_EQ(autostart_folder(), home.path() / "settings" / "autostart");
  // Empty or relative values are to be ignored.
  for (const char* ignored : {"", "settings", "./settings"}) {
    ::setenv("XDG_CONFIG_HOME", ignored, 1);
    EXPECT_EQ(data_folder(id), home.path() / ".config" / id) << '"' << ignored << '"';
  }
}

class CarryOverTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path earlier = home.path() / "Library" / "Application Support" / "id";
  fs::path folder = home.path() / ".config" / "id";
};

TEST_F(CarryOverTest, CopiesAFileFoundOnlyInTheEarlierFolderOnceAndLeavesThatFolderAsItIs) {
  Umask mask(022);
  write_file(earlier / "preferences.json", "{\"zoom\": 1.5}");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_EQ(read_file(folder / "preferences.json"), "{\"zoom\": 1.5}");
  EXPECT_EQ(mode_of(folder), 0755u);
  EXPECT_EQ(read_file(earlier / "preferences.json"), "{\"zoom\": 1.5}");

  // Once there, the new file is the one that counts.
  write_file(earlier / "preferences.json", "{\"zoom\": 0.5}");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_EQ(read_file(folder / "preferences.json"), "{\"zoom\": 1.5}");
}

TEST_F(CarryOverTest, NothingToCarryCreatesNothing) {
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
  // A folder in the earlier place is no file to carry.
  fs::create_directories(earlier / "preferences.json");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(carry_over_file(std::nullopt, folder, "preferences.json"), folder);
  EXPECT_EQ(carry_over_file(earlier, std::nullopt, "preferences.json"), std::nullopt);
}

TEST_F(CarryOverTest, AnyEntryInTheNewPlaceWins) {
  write_file(earlier / ".window-state.json", "{}");
  fs::create_directories(folder);
  fs::create_symlink(home.path() / "gone", folder / ".window-state.json");
  EXPECT_EQ(carry_over_file(earlier, folder, ".window-state.json"), folder);
  EXPECT_FALSE(fs::exists(home.path() / "gone"));
}

TEST_F(CarryOverTest, WhenTheCopyFailsTheEarlierFileIsReadInstead) {
  write_file(earlier / "preferences.json", "{\"zoom\": 1.5}");
  write_file(home.path() / ".config", "a file where the settings folder should be");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), earlier);
}

}  // namespace
}  // namespace orvel::platform
