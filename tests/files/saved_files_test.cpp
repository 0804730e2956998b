// Saving a file whole, reading a small one, making the folders it goes into,
// the XDG folders and the one-time carry-over from the place earlier builds used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "menu/temp_home.h"
#include "files/carry_over.h"
#include "files/create_folders.h"
#include "files/file_replace.h"
#include "files/paths.h"
#include "files/small_file.h"
#include "platform/private_tmpfs.h"
#include "support/environment.h"
#include "support/file_text.h"

namespace orvel::files {
namespace {

namespace fs = std::filesystem;

using orvel::testing::read_file;

using orvel::testing::write_file;

// `lstat` reads a symlink's own mode, not its target's. The mask 07777 keeps the permission,
// setuid, setgid and sticky bits and drops the file type bits, so results compare directly with
// values like 0640. If the call fails, the EXPECT records it and the zeroed metadata gives 0.
mode_t mode_of(const fs::path& path) {
  struct stat metadata {};
  EXPECT_EQ(::lstat(path.c_str(), &metadata), 0) << path;
  return metadata.st_mode & 07777;
}

// Everything in `folder`, so that a temporary file left behind shows.
std::vector<std::string> names_in(const fs::path& folder) {
  // Sorted, so comparisons against a fixed vector do not depend on the order the directory is read
  // in. `directory_iterator` lists hidden entries but not "." or "..".
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the process-wide umask for one scope and restores the earlier mask, held in `old_`, on
// destruction. Without the restore, the mask would leak into later tests.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The fixture does not create `folder`, so a test that wants it must make it itself. `target` is
// declared after `folder`, so its initializer sees `folder` already built.
class ReplaceFileTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path folder = home.path() / "data";
  fs::path target = folder / "preferences.json";
};

// Worked mode: 0666 requested under umask 027 gives 0666 & ~027 = 0640. The second, shorter
// content also checks that the file is replaced whole, with no tail of "first, and longer" left
// over.
TEST_F(ReplaceFileTest, WritesTheWholeFileWithTheModeAsMaskedAndLeavesNothingElse) {
  fs::create_directories(folder);
  Umask mask(027);
  ASSERT_TRUE(replace_file(target, "first, and longer", 0666));
  ASSERT_TRUE(replace_file(target, "second", 0666));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"preferences.json"});
}

// A save killed between creating its new file and the rename leaves that file
// behind; the next save of the same file clears them, and nothing else.
TEST_F(ReplaceFileTest, RemovesWhatKilledSavesOfTheSameFileLeftAndNothingElse) {
  // Leftovers are named with a dot, the target's name, 16 lower-case hex digits and ".tmp". Each
  // kept name breaks exactly one part of that pattern.
  const std::vector<std::string> leftovers{".preferences.json.0123456789abcdef.tmp",
                                           ".preferences.json.ffffffff00000000.tmp"};
  const std::vector<std::string> kept{
      ".preferences.json.0123456789ABCDEF.tmp",   // not the hex we write
      ".preferences.json.0123456789abcde.tmp",    // too short
      ".preferences.json.0123456789abcdef.tmp~",  // another ending
      "preferences.json.0123456789abcdef.tmp",    // not hidden
      ".window-state.json.0123456789abcdef.tmp",  // another file's
      ".preferences.json.tmp",
  };
  for (const auto& name : leftovers) write_file(folder / name, "cut sh");
  for (const auto& name : kept) write_file(folder / name, "kept");
  // A directory with a matching name is kept, so only files left by earlier saves are removed.
  fs::create_directories(folder / ".preferences.json.aaaaaaaaaaaaaaaa.tmp");  // a folder is nobody's file

  ASSERT_TRUE(replace_file(target, "new", 0666));

  // The expected listing is the kept names, plus the matching directory, plus the new target,
  // sorted to match `names_in`.
  auto expected = kept;
  expected.push_back(".preferences.json.aaaaaaaaaaaaaaaa.tmp");
  expected.push_back("preferences.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder), expected);
  EXPECT_EQ(read_file(target), "new");
}

// The room they took is free again for the save that clears them.
TEST_F(ReplaceFileTest, ADiskFilledByLeftoversTakesTheNextSave) {
  // The filesystem is only 64k and is then filled completely. Renaming the filler to a leftover's
  // name means the only free room is what the leftover holds. The 8192-byte save can succeed only
  // if leftovers are cleared before the new file is written.
  auto disk = testing::PrivateTmpfs::mount(folder, "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  ASSERT_TRUE(replace_file(target, "old", 0666));
  disk->fill();
  fs::rename(folder / ".filler", folder / ".preferences.json.0123456789abcdef.tmp");
  EXPECT_TRUE(replace_file(target, std::string(8192, 'n'), 0666));
  EXPECT_EQ(read_file(target), std::string(8192, 'n'));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"preferences.json"});
}

// `replace_file` does not create a missing folder; it fails and leaves the folder absent.
TEST_F(ReplaceFileTest, AMissingFolderFails) {
  EXPECT_FALSE(replace_file(target, "x", 0666));
  EXPECT_FALSE(fs::exists(folder));
}

// When the disk is full, the failed save keeps the old content and leaves no temporary file, only
// the filler and the target. The second half frees the space but makes the mount read-only, so the
// failure now comes from the refused write rather than from a lack of space.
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

// With umask 0, the missing "a" above is made 0700 while the last folder "b" gets the requested
// 0777. The path goes through the symlink "linked", and the trailing empty part stands for a
// trailing slash. A second call on the existing folder succeeds and leaves its 0777 unchanged.
TEST(CreateFolders, MakesTheFolderWithItsModeAndEachMissingOneAboveForTheUserAlone) {
  testing::TempHome home;
  Umask mask(0);
  fs::create_directories(home.path() / "real");
  fs::create_symlink(home.path() / "real", home.path() / "linked");
  ASSERT_TRUE(create_folders(home.path() / "linked" / "a" / "b" / "", 0777));
  EXPECT_TRUE(fs::is_directory(home.path() / "real" / "a" / "b"));
  EXPECT_EQ(mode_of(home.path() / "real" / "a"), 0700u);
  EXPECT_EQ(mode_of(home.path() / "real" / "a" / "b"), 0777u);
  EXPECT_TRUE(create_folders(home.path() / "linked" / "a" / "b", 0700));
  EXPECT_EQ(mode_of(home.path() / "real" / "a" / "b"), 0777u);

  // Fails when a path part is a plain file, or a dangling symlink. It also does not create the
  // symlink's missing target "gone".
  write_file(home.path() / "plain", "x");
  EXPECT_FALSE(create_folders(home.path() / "plain" / "c", 0700));
  fs::create_symlink(home.path() / "gone", home.path() / "dangling");
  EXPECT_FALSE(create_folders(home.path() / "dangling" / "c", 0700));
  EXPECT_FALSE(fs::exists(home.path() / "gone"));
}

// A file of exactly kSmallFileLimit bytes is read whole, and one byte more gives nullopt, not a
// truncated read. An empty file gives an empty string, which is distinct from the nullopt of a
// missing file.
TEST(SmallFile, IsReadWholeUpToItsLimitAndNotAtAllBeyond) {
  testing::TempHome home;
  const std::string limit(kSmallFileLimit, 'x');
  write_file(home.path() / "at-limit", limit);
  write_file(home.path() / "beyond", limit + "x");
  EXPECT_EQ(read_small_file(home.path() / "at-limit"), limit);
  EXPECT_EQ(read_small_file(home.path() / "beyond"), std::nullopt);
  write_file(home.path() / "empty", "");
  EXPECT_EQ(read_small_file(home.path() / "empty"), "");
  EXPECT_EQ(read_small_file(home.path() / "missing"), std::nullopt);
}

// Passing nullopt to a ScopedVariable unsets that variable for the test. The data folder lives
// under the config home (".config"), not the data home. The earlier folder is the
// Library/Application Support path under home, and this platform starts at login through an
// autostart entry.
TEST(XdgFolders, FollowTheBaseDirectoryRulesAndRememberTheMacFolder) {
  testing::TempHome home;
  testing::ScopedVariable data_home_variable("XDG_DATA_HOME", std::nullopt);
  testing::ScopedVariable cache_home_variable("XDG_CACHE_HOME", std::nullopt);
  testing::ScopedVariable config_dirs_variable("XDG_CONFIG_DIRS", std::nullopt);
  const std::string id = "com.example.desktop.doctor";
  EXPECT_EQ(data_folder(id), home.path() / ".config" / id);
  EXPECT_EQ(autostart_folder(), home.path() / ".config" / "autostart");
  EXPECT_EQ(data_home(), home.path() / ".local" / "share");
  EXPECT_EQ(cache_home(), home.path() / ".cache");
  EXPECT_EQ(system_autostart_folders(), std::vector<fs::path>{"/etc/xdg/autostart"});
  EXPECT_EQ(earlier_data_folder(id), home.path() / "Library" / "Application Support" / id);
  EXPECT_EQ(login_start_form(), LoginStartForm::AutostartEntry);

  ::setenv("XDG_CONFIG_HOME", (home.path() / "settings").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", "/opt/site/xdg:relative/xdg::/etc/xdg", 1);
  // Each XDG_CONFIG_DIRS entry that is kept gets "autostart" appended, in list order. The relative
  // entry and the empty entry between the two colons are dropped.
  EXPECT_EQ(data_folder(id), home.path() / "settings" / id);
  EXPECT_EQ(autostart_folder(), home.path() / "settings" / "autostart");
  EXPECT_EQ(data_home(), home.path() / "data");
  EXPECT_EQ(cache_home(), home.path() / "cache");
  EXPECT_EQ(system_autostart_folders(), (std::vector<fs::path>{"/opt/site/xdg/autostart", "/etc/xdg/autostart"}));

  // Empty or relative values are to be ignored.
  for (const char* ignored : {"", "settings", "./settings"}) {
    // Each value in turn is applied to all four variables. "./settings" is relative too, so every
    // lookup falls back to its default.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"}) {
      ::setenv(variable, ignored, 1);
    }
    EXPECT_EQ(data_folder(id), home.path() / ".config" / id) << '"' << ignored << '"';
    EXPECT_EQ(data_home(), home.path() / ".local" / "share") << '"' << ignored << '"';
    EXPECT_EQ(cache_home(), home.path() / ".cache") << '"' << ignored << '"';
    EXPECT_EQ(system_autostart_folders(), std::vector<fs::path>{"/etc/xdg/autostart"}) << '"' << ignored << '"';
  }
}

// Neither folder exists at the start. `earlier` is the old place and `folder` the XDG one.
class CarryOverTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path earlier = home.path() / "Library" / "Application Support" / "id";
  fs::path folder = home.path() / ".config" / "id";
};

// Under umask 022, the new folder is 0777 & ~022 = 0755, while its missing parent is made 0700.
// The call returns the folder to read from, and the earlier file stays unchanged.
TEST_F(CarryOverTest, CopiesAFileFoundOnlyInTheEarlierFolderOnceAndLeavesThatFolderAsItIs) {
  Umask mask(022);
  write_file(earlier / "preferences.json", "{\"zoom\": 1.5}");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_EQ(read_file(folder / "preferences.json"), "{\"zoom\": 1.5}");
  EXPECT_EQ(mode_of(folder), 0755u);
  EXPECT_EQ(mode_of(folder.parent_path()), 0700u);  // the XDG settings folder, made for the user alone
  EXPECT_EQ(read_file(earlier / "preferences.json"), "{\"zoom\": 1.5}");

  // Once there, the new file is the one that counts.
  write_file(earlier / "preferences.json", "{\"zoom\": 0.5}");
  // A second call sees the file already in the new place and does not copy again, so later changes
  // in the earlier folder are ignored.
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_EQ(read_file(folder / "preferences.json"), "{\"zoom\": 1.5}");
}

// With nothing to carry, the new folder is still returned, and no folder is created in either
// place.
TEST_F(CarryOverTest, NothingToCarryCreatesNothing) {
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
  // A folder in the earlier place is no file to carry.
  fs::create_directories(earlier / "preferences.json");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), folder);
  EXPECT_FALSE(fs::exists(folder));
  // Nor is a FIFO, which is not waited for.
  ASSERT_EQ(::mkfifo((earlier / ".window-state.json").c_str(), 0600), 0);
  EXPECT_EQ(carry_over_file(earlier, folder, ".window-state.json"), folder);
  EXPECT_FALSE(fs::exists(folder));
  // With no earlier place, the new folder is returned. With no new place, the result is nullopt.
  EXPECT_EQ(carry_over_file(std::nullopt, folder, "preferences.json"), folder);
  EXPECT_EQ(carry_over_file(earlier, std::nullopt, "preferences.json"), std::nullopt);
}

// A dangling symlink in the new place counts as present, so nothing is copied. The copy also does
// not write through the link, which would create "gone".
TEST_F(CarryOverTest, AnyEntryInTheNewPlaceWins) {
  write_file(earlier / ".window-state.json", "{}");
  fs::create_directories(folder);
  fs::create_symlink(home.path() / "gone", folder / ".window-state.json");
  EXPECT_EQ(carry_over_file(earlier, folder, ".window-state.json"), folder);
  EXPECT_FALSE(fs::exists(home.path() / "gone"));
}

// ".config" is a plain file, so the new folder cannot be made. The earlier folder is returned, so
// the caller reads the file from there.
TEST_F(CarryOverTest, WhenTheCopyFailsTheEarlierFileIsReadInstead) {
  write_file(earlier / "preferences.json", "{\"zoom\": 1.5}");
  write_file(home.path() / ".config", "a file where the settings folder should be");
  EXPECT_EQ(carry_over_file(earlier, folder, "preferences.json"), earlier);
}

}  // namespace
}  // namespace orvel::files
