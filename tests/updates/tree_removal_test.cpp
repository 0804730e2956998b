// Removing the updater's trees: folders their owner may not enter, links that
// must not be followed, trees deeper than a path can name, and another user
// swapping folders for links while the removal runs.
#include "updates/tree_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "updates/other_user.h"
#include "updates/temp_folder.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Run by a user who is not root where the tests may play one: root may
// enter and empty any folder, whatever its mode.
TEST(TreeRemoval, RemovesLockedFoldersAndDeepChainsButNothingALinkPointsTo) {
  testing::TempFolder folder;
  const fs::path home = folder / "home";
  const fs::path outside = home / "outside";
  testing::write_file(outside / "keep", "x");

  const fs::path tree = home / "tree";
  testing::write_file(tree / "locked/inner/file", "x");
  testing::write_file(tree / "read-only/file", "x");
  testing::write_file(tree / "no-entry/file", "x");
  fs::create_directory_symlink(outside, tree / "link-to-outside");
  fs::create_symlink(outside / "keep", tree / "locked/link-to-file");
  const bool as_another_user = testing::can_play_users();
  const uid_t owner = as_another_user ? testing::kUpdatingUser : ::geteuid();
  if (as_another_user) testing::give_tree(home, owner);
  // A chain of folders deeper than PATH_MAX allows to name, and than the
  // usual 1024 descriptors could hold one per level.
  int level = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int depth = 0; depth < 1100 && level >= 0; ++depth) {
    ASSERT_EQ(::mkdirat(level, "deep", 0700), 0);
    const int next = ::openat(level, "deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(level);
    level = next;
    ASSERT_EQ(::fchown(level, owner, owner), 0);
  }
  ASSERT_GE(level, 0);
  ASSERT_EQ(::mknodat(level, "bottom", S_IFIFO | 0600, 0), 0);
  ASSERT_EQ(::fchownat(level, "bottom", owner, owner, AT_SYMLINK_NOFOLLOW), 0);
  ::close(level);
  fs::permissions(folder.path(), static_cast<fs::perms>(0755));
  fs::permissions(outside, fs::perms::owner_all);
  fs::permissions(tree / "locked/inner", fs::perms::none);
  fs::permissions(tree / "locked", fs::perms::none);
  fs::permissions(tree / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(tree / "no-entry", fs::perms::owner_read | fs::perms::owner_write);

  const auto remove = [&](const fs::path& path) {
    if (!as_another_user) return remove_tree(path);
    testing::UserProcess user(testing::kUpdatingUser, [&] { return remove_tree(path) ? 0 : 1; });
    return user.wait() == 0;
  };
  EXPECT_TRUE(remove(tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(testing::read_file(outside / "keep"), "x");
  EXPECT_EQ(mode_of(outside), 0700u);

  // What is no folder goes as it is; a path that holds nothing is no failure.
  fs::create_directory_symlink(outside, home / "only-a-link");
  EXPECT_TRUE(remove(home / "only-a-link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home / "only-a-link")));
  EXPECT_TRUE(fs::exists(outside / "keep"));
  EXPECT_TRUE(remove(home / "missing"));
}

// The tree holds a folder anyone may write into (an old release installed
// one). Another user swaps a folder in it for a link to a folder of their
// own, where every name leads to the updating user's private folder, while
// the updating user removes the tree; the private folder must keep its mode.
TEST(TreeRemoval, AFolderSwappedForALinkByAnotherUserNeverLeadsTheRemovalOutside) {
  if (!testing::can_play_users()) GTEST_SKIP() << "playing two users needs root";
  using testing::kOtherUser;
  using testing::kUpdatingUser;
  constexpr int kNames = 300;
  testing::TempFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  // The updating user's home, with a folder only they may enter.
  const fs::path home = folder / "home";
  const fs::path secret = home / "secret";
  fs::create_directories(secret);
  testing::give_tree(home, kUpdatingUser);
  fs::permissions(secret, fs::perms::owner_all);

  const fs::path lure = folder / "lure";
  fs::create_directory(lure);
  for (int i = 0; i < kNames; ++i) fs::create_directory_symlink(secret, lure / ("e" + std::to_string(i)));
  testing::give_tree(lure, kOtherUser);

  const fs::path tree = home / "tree";
  const fs::path shared = tree / "shared";
  const auto build_tree = [&] {
    for (int i = 0; i < kNames; ++i) testing::write_file(shared / "d" / ("e" + std::to_string(i)) / "file", "x");
    fs::create_directory_symlink(lure, shared / "link");
    testing::give_tree(tree, kUpdatingUser);
    (void)!::lchown((shared / "link").c_str(), kOtherUser, kOtherUser);
    fs::permissions(shared, fs::perms::all);
    for (int i = 0; i < kNames; ++i) {
      // The owner may not write into these, so the removal must give the right back.
      ::chmod((shared / "d" / ("e" + std::to_string(i))).c_str(), 0577);
    }
  };
  const auto remove_as_user = [&] {
    testing::UserProcess user(kUpdatingUser, [&] { return remove_tree(tree) ? 0 : 1; });
    return user.wait();
  };

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    build_tree();
    {
      testing::UserProcess swapper(kOtherUser, [&] {
        const std::string d = (shared / "d").string();
        const std::string link = (shared / "link").string();
        for (;;) {
          if (::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) {
            // The removal took one of the two away: put a link there again.
            (void)!::symlink(lure.c_str(), d.c_str());
            (void)!::symlink(lure.c_str(), link.c_str());
          }
        }
        return 0;
      });
      remove_as_user();
    }
    if (mode_of(secret) != 0700) break;
    // Once nobody interferes, the rest goes.
    EXPECT_EQ(remove_as_user(), 0);
    ASSERT_FALSE(fs::exists(fs::symlink_status(tree)));
    ++rounds;
  }
  EXPECT_EQ(mode_of(secret), 0700u) << "mode " << std::oct << mode_of(secret) << " after " << std::dec << rounds << " rounds";
  struct stat info {};
  ASSERT_EQ(::lstat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kUpdatingUser);
}

}  // namespace
}  // namespace orvel::updates
