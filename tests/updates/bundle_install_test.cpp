// Installing a release over the bundle: the swap, what is refused, what a
// full disk or a kill at the swap leaves, and the administrator's path where
// the user may not move the bundle.
#include "updates/bundle_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/private_tmpfs.h"
#include "platform/spawn.h"
#include "updates/other_user.h"
#include "updates/release_builder.h"
#include "updates/small_tmpfs.h"
#include "updates/temp_folder.h"
#include "updates/test_context.h"
#include "updates/tree_removal.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::file_entry;
using testing::folder_entry;
using testing::symlink_entry;

const std::string kNewRelease = testing::make_tar_gz({
    folder_entry("Orvel Doctor.app/"),
    folder_entry("Orvel Doctor.app/Contents/"),
    file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755),
    file_entry("Orvel Doctor.app/Contents/notes.txt", "1.2.0"),
});

// Sets environment variables for the processes this test starts, and takes
// them back.
class ChildEnvironment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~ChildEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What a tree holds, entry by entry: kind and mode, and a file's bytes or a
// link's target.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
    std::string what = std::to_string(info.st_mode) + ":";
    if (S_ISREG(info.st_mode)) what += testing::read_file(entry.path());
    if (S_ISLNK(info.st_mode)) what += fs::read_symlink(entry.path()).string();
    tree[entry.path().lexically_relative(root).string()] = what;
  }
  return tree;
}

class BundleInstallTest : public ::testing::Test {
 protected:
  void SetUp() override { make_bundle(folder / "Applications/Orvel Doctor.app"); }

  void make_bundle(const fs::path& at) {
    bundle = at;
    testing::write_file(executable(), "old version");
    testing::write_file(bundle / "old-only.txt", "left from 1.0.0");
    fs::create_directories(temporary);
    options.temporary_folder = temporary;
    options.elevation_command = {"/bin/false"};
  }

  fs::path executable() const { return bundle / "Contents/MacOS/orvel-doctor"; }
  InstallTarget target() const { return {bundle, testing::kTestIdentifier}; }

  Result<void> install(const std::string& archive) {
    const testing::ArchiveFile file(folder / "release.tar.gz", archive);
    return install_release(file.fd(), target(), options);
  }

  // The bundle as it was, and nothing else where installations work.
  void expect_untouched() const {
    EXPECT_EQ(testing::read_file(executable()), "old version");
    EXPECT_TRUE(fs::exists(bundle / "old-only.txt"));
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);
  }

  static void preload_rename_fault(ChildEnvironment& environment) {
    environment.set("LD_PRELOAD", UPDATES_RENAME_FAULT);
    // A sanitized probe accepts a library loaded ahead of its runtime.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment.set("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0");
  }

  // Installs `archive` in a process of its own that is killed right after
  // it moved the bundle; without `exchange`, as where the file system cannot
  // exchange two folders, that is between its two moves.
  void install_killed_after_moving_the_bundle(const std::string& archive, bool exchange) {
    ChildEnvironment environment;
    preload_rename_fault(environment);
    if (!exchange) environment.set("ORVEL_TEST_NO_EXCHANGE", "1");
    environment.set("ORVEL_TEST_KILL_AFTER_RENAMING", bundle.string());
    auto status = install_in_child(archive);
    ASSERT_TRUE(status);
    ASSERT_EQ(*status, 128 + SIGKILL);
  }

  // Runs the probe's install of `archive` as its own process, under
  // `runner` (a command that takes the probe's command line) when given.
  Result<int> install_in_child(const std::string& archive, std::vector<std::string> elevation = {"/bin/false"},
                               std::vector<std::string> runner = {}) {
    const fs::path file = folder / "release.tar.gz";
    testing::write_file(file, archive);
    std::vector<std::string> argv = std::move(runner);
    argv.insert(argv.end(), {UPDATES_PROBE, "install", file.string(), bundle.string(), temporary.string()});
    argv.insert(argv.end(), elevation.begin(), elevation.end());
    return platform::run_silently(argv);
  }

  testing::TempFolder folder;
  fs::path bundle;
  fs::path temporary = folder / "tmp";
  InstallerOptions options;
};

TEST_F(BundleInstallTest, ReplacesTheBundleAndLeavesNoTemporaryFolder) {
  auto done = install(kNewRelease);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(testing::read_file(executable()), "new version");
  EXPECT_EQ(fs::status(executable()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(testing::read_file(bundle / "Contents/notes.txt"), "1.2.0");
  EXPECT_FALSE(fs::exists(bundle / "old-only.txt"));
  EXPECT_TRUE(fs::is_empty(temporary));
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(BundleInstallTest, ABrokenReleaseLeavesTheBundleAsItWas) {
  const std::string escaping = testing::make_tar_gz({file_entry("Orvel Doctor.app/Contents/ok", "x"),
                                                     file_entry("Orvel Doctor.app/../../escaped", "x")});
  for (const std::string& archive : {std::string("not an archive"), escaping}) {
    EXPECT_FALSE(install(archive));
    expect_untouched();
  }
}

TEST_F(BundleInstallTest, OnlyAnAppFolderIsEverReplaced) {
  // Where the executable lies in a shared folder, that folder is no bundle.
  const fs::path shared = folder / "bin";
  testing::write_file(shared / "orvel-doctor", "old version");
  testing::write_file(shared / "another-program", "keep me");
  const testing::ArchiveFile file(folder / "release.tar.gz", kNewRelease);
  EXPECT_FALSE(install_release(file.fd(), {shared, testing::kTestIdentifier}, options));
  EXPECT_EQ(testing::read_file(shared / "another-program"), "keep me");
  EXPECT_TRUE(fs::is_empty(temporary));
}

// Whatever a signed release holds, only one real folder named *.app with a
// Contents folder, that its owner may use in full, takes the bundle's place.
TEST_F(BundleInstallTest, NothingButOneRealAppFolderWithContentsTakesTheBundlesPlace) {
  const auto contents = file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755);
  const std::vector<std::pair<std::string, std::vector<ArchiveEntry>>> cases = {
      {"an empty archive", {}},
      {"a file in the bundle's place", {file_entry("Orvel Doctor.app", "x")}},
      {"a link to / in the bundle's place", {symlink_entry("Orvel Doctor.app", "/")}},
      {"two top-level folders", {contents, file_entry("Other.app/Contents/MacOS/other", "x")}},
      {"a top-level folder not named *.app", {file_entry("Orvel Doctor/Contents/MacOS/orvel-doctor", "x")}},
      {"no Contents folder", {file_entry("Orvel Doctor.app/orvel-doctor", "x")}},
      {"Contents a link to /", {symlink_entry("Orvel Doctor.app/Contents", "/")}},
      {"Contents a file", {file_entry("Orvel Doctor.app/Contents", "x")}},
      {"a bundle folder of mode 000", {folder_entry("Orvel Doctor.app/", 0), contents}},
      {"a bundle folder its owner may not write", {folder_entry("Orvel Doctor.app/", 0555), contents}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    auto done = install(testing::make_tar_gz(entries));
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().message.starts_with("the release")) << done.error().message;
    expect_untouched();
  }

  // The folder the archive was made from ("tar -C build .") is no entry of its own.
  const std::string from_root = testing::make_tar_gz({folder_entry("./"), folder_entry("./Orvel Doctor.app/"), contents});
  ASSERT_TRUE(install(from_root));
  EXPECT_EQ(testing::read_file(executable()), "new version");
}

// A sparse file writes its blocks where the archive's map puts them: one that
// writes past the size it declares, or writes the same bytes over and over,
// is refused before it takes the disk.
TEST_F(BundleInstallTest, ASparseFileThatWritesMoreThanItDeclaresIsRefused) {
  constexpr std::uint64_t kMiB = 1u << 20;
  UpdateLimits small = options.limits;
  small.unpacked_bytes = 3 * kMiB;
  struct Case {
    const char* name;
    std::string archive;
    UpdateLimits limits;
    const char* failure;
  };
  const Case cases[] = {
      {"10 bytes declared, 3 GiB written", testing::make_sparse_release(10, {{0, std::uint64_t{3} << 30}}),
       options.limits, "past its size"},
      {"10 bytes declared, a block at 1 TiB", testing::make_sparse_release(10, {{std::uint64_t{1} << 40, 1}}),
       options.limits, "past its size"},
      {"1 MiB declared, written four times over a 3 MiB limit",
       testing::make_sparse_release(kMiB, {{0, kMiB}, {0, kMiB}, {0, kMiB}, {0, kMiB}}), small,
       "the release unpacks to more than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.limits = c.limits;
    auto done = install(c.archive);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().message.starts_with("the release")) << done.error().message;
    EXPECT_NE(done.error().message.find(c.failure), std::string::npos) << done.error().message;
    expect_untouched();
  }
}

// A chain of folders thousands deep takes a few hundred bytes of archive when
// only a file at its end is stored, under a megabyte when every folder
// is. Making them and setting their modes must not take time or memory that
// grows with the square of the depth: the probe gets far more time than it
// needs.
TEST_F(BundleInstallTest, AChainOfFoldersThousandsDeepIsInstalledWithoutDelay) {
  // Removing as many folders takes a disk far longer than memory.
  const auto disk = testing::SmallTmpfs::mount(folder / "disk", "64m");
  const fs::path applications = (disk ? disk->path() : folder.path()) / "Applications";
  if (disk) temporary = disk->path() / "tmp";
  struct Case {
    const char* name;
    int depth;
    bool every_folder_stored;
    mode_t folder_mode;
  };
  const Case cases[] = {
      {"one file 12,000 folders deep", 12000, false, 0755},
      {"10,000 folders, each stored", 10000, true, 0750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_bundle(applications / "Orvel Doctor.app");
    std::vector<ArchiveEntry> entries{folder_entry("Orvel Doctor.app/"),
                                      file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755)};
    std::string deep = "Orvel Doctor.app/Contents/Resources/";
    for (int level = 0; level < c.depth; ++level) {
      deep += "d/";
      if (c.every_folder_stored) entries.push_back(folder_entry(deep, static_cast<int>(c.folder_mode)));
    }
    entries.push_back(file_entry(deep + "bottom", "deep", 0640));
    auto status = install_in_child(testing::make_tar_gz(entries), {"/bin/false"}, {"/usr/bin/timeout", "-s", "KILL", "180"});
    ASSERT_TRUE(status);
    ASSERT_EQ(*status, 0) << (*status == 128 + SIGKILL ? "still unpacking after 180 s" : "not installed");
    EXPECT_EQ(testing::read_file(executable()), "new version");

    // Too long a path for the system to name: the folders are walked one by one.
    int level = ::open((bundle / "Contents/Resources").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; depth < c.depth && level >= 0; ++depth) {
      struct stat info {};
      const int next = ::openat(level, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(level);
      level = next;
      ASSERT_EQ(::fstat(level, &info), 0) << "at depth " << depth;
      ASSERT_EQ(info.st_mode & 07777, c.folder_mode) << "at depth " << depth;
    }
    const int bottom = ::openat(level, "bottom", O_RDONLY | O_CLOEXEC);
    ::close(level);
    ASSERT_GE(bottom, 0);
    char contents[8] = {};
    EXPECT_EQ(::read(bottom, contents, sizeof contents), 4);
    EXPECT_EQ(std::string(contents), "deep");
    struct stat info {};
    ASSERT_EQ(::fstat(bottom, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ::close(bottom);
    EXPECT_TRUE(fs::is_empty(temporary));
    // As the next update removes it.
    EXPECT_TRUE(remove_tree(bundle));
  }
}

// A release that does not fit the disk fails while it is unpacked; the bundle
// it was to replace stays whole.
TEST_F(BundleInstallTest, AFullDiskLeavesTheBundleAsItWas) {
  auto disk = testing::SmallTmpfs::mount(folder / "disk", "4m");
  if (!disk) GTEST_SKIP() << "mounting a tmpfs needs root";
  make_bundle(disk->path() / "Applications/Orvel Doctor.app");
  const std::string large = testing::make_tar_gz(
      {folder_entry("Orvel Doctor.app/"), file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755),
       file_entry("Orvel Doctor.app/Contents/Resources/payload", std::string(8 << 20, 'x'))});
  auto done = install(large);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().message.find("cannot unpack"), std::string::npos) << done.error().message;
  expect_untouched();
}

// Whatever modes a release stores, neither the group nor others may change
// what is installed, the bundle folder included.
TEST_F(BundleInstallTest, NobodyButTheOwnerMayChangeWhatIsInstalled) {
  for (const int top : {0777, 01777, 0775}) {
    SCOPED_TRACE(top);
    auto done = install(testing::make_tar_gz({
        folder_entry("Orvel Doctor.app/", top),
        folder_entry("Orvel Doctor.app/Contents/", 0777),
        file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0777),
        file_entry("Orvel Doctor.app/Contents/notes.txt", "1.2.0", 0666),
    }));
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(fs::status(bundle).permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(bundle / "Contents").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(executable()).permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(bundle / "Contents/notes.txt").permissions(), static_cast<fs::perms>(0644));
  }
}

// A release whose bundle folder is stored world-writable first and 0755 as
// its last entry, unpacked while another user tries to plant folders in it:
// nothing of theirs gets into the bundle.
TEST_F(BundleInstallTest, AnotherUserCannotWriteIntoTheReleaseWhileItUnpacks) {
  if (!testing::can_play_users()) GTEST_SKIP() << "playing another user needs root";
  fs::permissions(folder.path(), static_cast<fs::perms>(0755));
  fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);  // as the system's temporary folder is
  std::vector<ArchiveEntry> entries{folder_entry("Orvel Doctor.app/", 0777), folder_entry("Orvel Doctor.app/Contents/"),
                                    file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755),
                                    folder_entry("Orvel Doctor.app/Contents/Resources/", 0777)};
  for (int i = 0; i < 3000; ++i) {
    entries.push_back(file_entry("Orvel Doctor.app/Contents/Resources/r" + std::to_string(i), "x", 0666));
  }
  entries.push_back(folder_entry("Orvel Doctor.app/", 0755));
  const std::string release = testing::make_tar_gz(entries);

  Result<void> done;
  {
    testing::UserProcess planter(testing::kOtherUser, [&] {
      for (;;) {
        std::error_code error;
        for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error)) {
          ::mkdir((it->path() / "planted").c_str(), 0777);
          ::mkdir((it->path() / "Contents/Resources/planted").c_str(), 0777);
        }
      }
      return 0;
    });
    done = install(release);
  }
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(testing::read_file(executable()), "new version");
  EXPECT_FALSE(fs::exists(bundle / "planted"));
  EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/planted"));
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_NE(info.st_uid, testing::kOtherUser) << entry.path();
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u) << entry.path();
  }
  EXPECT_EQ(fs::status(bundle).permissions(), static_cast<fs::perms>(0755));
}

// The installing process is killed right after the call that swaps the
// bundles: the bundle path holds a whole bundle, and the next start removes
// what the installation left behind.
TEST_F(BundleInstallTest, AKillAtTheSwapLeavesABundleInPlaceAndTheLeftoversGoAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(install_killed_after_moving_the_bundle(kNewRelease, true));
  EXPECT_EQ(testing::read_file(executable()), "new version");
  EXPECT_FALSE(fs::is_empty(temporary));  // the old bundle, in a folder nobody removed

  remove_leftover_installations(target(), options);
  EXPECT_TRUE(fs::is_empty(temporary));
  EXPECT_EQ(testing::read_file(executable()), "new version");
}

// Where the file system cannot exchange two folders, the old bundle is moved
// aside and the new one follows it.
TEST_F(BundleInstallTest, WithoutExchangeTheBundleIsReplacedByTwoMoves) {
  ChildEnvironment environment;
  preload_rename_fault(environment);
  environment.set("ORVEL_TEST_NO_EXCHANGE", "1");
  auto status = install_in_child(kNewRelease);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(testing::read_file(executable()), "new version");
  EXPECT_FALSE(fs::exists(bundle / "old-only.txt"));
  EXPECT_TRUE(fs::is_empty(temporary));
}

// Without an exchange, the installing process is killed between its two
// moves: the bundle path is empty and the only copy of the bundle lies in a
// temporary folder. The next start puts it back; while it cannot, it keeps
// the folder and names it.
TEST_F(BundleInstallTest, AKillBetweenTheTwoMovesLeavesTheBundleForTheNextStartToPutBack) {
  ASSERT_NO_FATAL_FAILURE(install_killed_after_moving_the_bundle(kNewRelease, false));
  ASSERT_FALSE(fs::exists(fs::symlink_status(bundle)));

  // The folder that held the bundle is gone for a while: nothing can go back.
  const fs::path applications = bundle.parent_path();
  fs::rename(applications, folder / "Applications, moved");
  const auto kept = remove_leftover_installations(target(), options);
  fs::rename(folder / "Applications, moved", applications);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].parent_path(), temporary);
  EXPECT_EQ(testing::read_file(kept[0] / "current_app/Contents/MacOS/orvel-doctor"), "old version");

  EXPECT_TRUE(remove_leftover_installations(target(), options).empty());
  expect_untouched();
}

// The same, with a release whose bundle holds a top-level folder named as the
// one the previous bundle waits in: whichever leftover the next start lists
// first, the previous bundle comes back, byte for byte.
TEST_F(BundleInstallTest, AKillBetweenTheTwoMovesPutsBackThePreviousBundleWhateverTheReleaseHolds) {
  // A tmpfs lists the entry named last first: the test chooses the order.
  auto disk = testing::SmallTmpfs::mount(folder / "disk", "64m");
  if (!disk) GTEST_SKIP() << "mounting a tmpfs needs root";
  temporary = disk->path() / "tmp";
  const auto make_previous_bundle = [&] {
    fs::remove_all(disk->path() / "Applications");
    make_bundle(disk->path() / "Applications/Orvel Doctor.app");
    testing::write_file(bundle / "Contents/Resources/app.css", "body {}");
    fs::create_symlink("Resources/app.css", bundle / "Contents/style.css");
    return tree_of(bundle);
  };
  const std::string release = testing::make_tar_gz({
      folder_entry("Orvel Doctor.app/"),
      file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "new version", 0755),
      file_entry("Orvel Doctor.app/current_app/Contents/MacOS/orvel-doctor", "not the previous bundle", 0755),
  });

  for (const std::string_view first : {kUnpackingFolder, kHoldingFolder}) {
    SCOPED_TRACE(std::string(first) + " listed first");
    const auto previous = make_previous_bundle();
    ASSERT_NO_FATAL_FAILURE(install_killed_after_moving_the_bundle(release, false));
    ASSERT_FALSE(fs::exists(fs::symlink_status(bundle)));
    fs::path chosen;
    for (const auto& entry : fs::directory_iterator(temporary)) {
      if (entry.path().filename().string().find("-" + std::string(first) + "-") != std::string::npos) chosen = entry.path();
    }
    ASSERT_FALSE(chosen.empty());
    fs::rename(chosen, temporary / "renamed");
    fs::rename(temporary / "renamed", chosen);
    ASSERT_EQ(fs::directory_iterator(temporary)->path(), chosen);

    EXPECT_TRUE(remove_leftover_installations(target(), options).empty());
    EXPECT_EQ(tree_of(bundle), previous);
    EXPECT_TRUE(fs::is_empty(temporary));
  }
}

// A folder that waits in a leftover without the shape of a bundle is never
// put at the bundle path; while that path is empty, it is kept.
TEST_F(BundleInstallTest, OnlyAFolderShapedAsABundleIsPutBack) {
  const fs::path leftover = temporary / (std::string("orvel-update-") + testing::kTestIdentifier + "-previous-a1b2c3");
  fs::create_directories(leftover);
  fs::rename(bundle, leftover / "current_app");
  fs::remove_all(leftover / "current_app/Contents");
  EXPECT_EQ(remove_leftover_installations(target(), options), std::vector<fs::path>{leftover});
  EXPECT_FALSE(fs::exists(fs::symlink_status(bundle)));
  EXPECT_EQ(testing::read_file(leftover / "current_app/old-only.txt"), "left from 1.0.0");
}

// Another volume, mounted at a leftover's name or inside a leftover, is
// neither entered nor removed.
TEST_F(BundleInstallTest, TheCleanupOfLeftoversStaysOnTheirVolume) {
  const std::string start = std::string("orvel-update-") + testing::kTestIdentifier + "-";
  const fs::path mounted = temporary / (start + "unpack-mount0");
  const fs::path leftover = temporary / (start + "previous-a1b2c3");
  testing::write_file(leftover / "current_app/Contents/MacOS/orvel-doctor", "old version");
  const auto at_name = testing::PrivateTmpfs::mount(mounted, "1m");
  if (!at_name) GTEST_SKIP() << "mounting a tmpfs needs root";
  const auto inside = testing::PrivateTmpfs::mount(leftover / "current_app/Contents/Resources", "1m");
  ASSERT_TRUE(inside);
  testing::write_file(mounted / "Contents/file", "theirs");
  testing::write_file(inside->path() / "file", "theirs");

  remove_leftover_installations(target(), options);
  EXPECT_EQ(testing::read_file(mounted / "Contents/file"), "theirs");
  EXPECT_EQ(testing::read_file(inside->path() / "file"), "theirs");
  EXPECT_FALSE(fs::exists(leftover / "current_app/Contents/MacOS"));
  EXPECT_EQ(testing::read_file(executable()), "old version");
}

TEST_F(BundleInstallTest, LeftoversAreRemovedOnlyForThisEditionAndThisUser) {
  const TemporaryRoot beside{bundle.parent_path(), std::string(".orvel-update-") + testing::kTestIdentifier + "-"};
  const TemporaryRoot system{temporary, std::string("orvel-update-") + testing::kTestIdentifier + "-"};
  const fs::path ours_beside = beside.folder / (beside.prefix + "unpack-a1b2c3");
  const fs::path ours_in_temporary = system.folder / (system.prefix + "previous-d4e5f6");
  testing::write_file(ours_beside / "Contents/MacOS/orvel-doctor", "old version");
  testing::write_file(ours_in_temporary / "current_app/locked/file", "x");
  fs::permissions(ours_in_temporary / "current_app/locked", fs::perms::none);
  const fs::path other_edition = temporary / "orvel-update-com.example.desktop.admin-unpack-a1b2c3";
  fs::create_directories(other_edition);
  // An edition whose identifier begins with this one's.
  const fs::path longer_identifier = temporary / (system.prefix.substr(0, system.prefix.size() - 1) + "-beta-unpack-a1b2c3");
  const fs::path longer_beside = beside.folder / (beside.prefix.substr(0, beside.prefix.size() - 1) + "-beta-previous-a1b2c3");
  fs::create_directories(longer_identifier);
  fs::create_directories(longer_beside);
  const fs::path elsewhere = folder / "elsewhere";
  testing::write_file(elsewhere / "keep", "x");
  fs::create_directory_symlink(elsewhere, system.folder / (system.prefix + "unpack-link00"));
  const fs::path other_user = system.folder / (system.prefix + "unpack-user00");
  fs::create_directories(other_user);
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(other_user.c_str(), 65534, 65534), 0);
  }

  remove_leftover_installations(target(), options);
  EXPECT_FALSE(fs::exists(ours_beside));
  EXPECT_FALSE(fs::exists(ours_in_temporary));
  EXPECT_TRUE(fs::exists(other_edition));
  EXPECT_TRUE(fs::exists(longer_identifier));
  EXPECT_TRUE(fs::exists(longer_beside));
  EXPECT_TRUE(fs::exists(elsewhere / "keep"));
  EXPECT_EQ(fs::exists(other_user), as_root);
  EXPECT_EQ(testing::read_file(executable()), "old version");
}

// The administrator's script, run here without asking for rights.
TEST_F(BundleInstallTest, TheAdministratorsSwapKeepsTheOldBundleUntilTheNewOneIsInPlace) {
  const std::vector<std::string> no_elevation{"/usr/bin/env"};
  const fs::path unpacked = folder / "unpacked";
  testing::write_file(unpacked / "orvel-doctor", "new version");
  const fs::path aside = folder / "Applications/Orvel Doctor.app.previous-1";
  const fs::path bundled = bundle / "orvel-doctor";

  ASSERT_TRUE(replace_with_elevation(bundle, unpacked, aside, no_elevation));
  EXPECT_EQ(testing::read_file(bundled), "new version");
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_FALSE(fs::exists(unpacked));

  // The new bundle cannot be moved in (it is missing): the old one goes back.
  EXPECT_FALSE(replace_with_elevation(bundle, folder / "missing", aside, no_elevation));
  EXPECT_EQ(testing::read_file(bundled), "new version");
  EXPECT_FALSE(fs::exists(aside));

  // Something already at the aside path is never overwritten.
  testing::write_file(aside / "someone-elses", "x");
  testing::write_file(unpacked / "orvel-doctor", "newer version");
  EXPECT_FALSE(replace_with_elevation(bundle, unpacked, aside, no_elevation));
  EXPECT_EQ(testing::read_file(bundled), "new version");
  EXPECT_TRUE(fs::exists(aside / "someone-elses"));

  EXPECT_FALSE(replace_with_elevation(bundle, unpacked, folder / "other-aside", {"/nonexistent/pkexec"}));
  EXPECT_EQ(testing::read_file(bundled), "new version");
}

// Installs as a user who may not write beside the bundle: the install runs as
// its own process under an unprivileged account when the tests run as root,
// since root may write anywhere. The stand-in for pkexec notes how it was
// called and answers as when the user cancels.
class InstallAsAnotherUserTest : public BundleInstallTest {
 protected:
  Result<int> install_without_write_rights() {
    fs::permissions(folder.path(), fs::perms::all);  // everyone may reach the files below
    fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(asked.parent_path());
    fs::permissions(asked.parent_path(), fs::perms::all | fs::perms::sticky_bit);
    const fs::path elevation = folder / "elevation.sh";
    testing::write_file(elevation, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked.string() + "'\nexit 126\n");
    fs::permissions(elevation, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(bundle.parent_path(), readable);
    if (bundle.parent_path().parent_path() != folder.path()) fs::permissions(bundle.parent_path().parent_path(), readable);

    const fs::path archive = folder / "release.tar.gz";
    testing::write_file(archive, kNewRelease);
    fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> argv{UPDATES_PROBE, "install", archive.string(), bundle.string(), temporary.string(),
                                  elevation.string()};
    if (::geteuid() == 0) {
      argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    } else {
      fs::permissions(bundle.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
    }
    fs::permissions(UPDATES_PROBE, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    auto status = platform::run_silently(argv);
    fs::permissions(bundle.parent_path(), fs::perms::owner_write, fs::perm_options::add);
    return status;
  }

  fs::path asked = folder / "calls/asked.txt";
};

TEST_F(InstallAsAnotherUserTest, WhereTheUserMayNotWriteTheAdministratorIsAskedAndRefusingChangesNothing) {
  auto status = install_without_write_rights();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);

  const std::string call = testing::read_file(asked);
  EXPECT_NE(call.find("/bin/sh\n-c\n"), std::string::npos) << call;
  EXPECT_NE(call.find("\n" + bundle.string() + "\n"), std::string::npos) << call;
  expect_untouched();
}

// The bundle lies on a volume of its own where the user may not write: the
// temporary folders cannot join it, and no administrator could change that.
TEST_F(InstallAsAnotherUserTest, AnotherVolumeWhereTheUserMayNotWriteFailsWithoutAskingTheAdministrator) {
  auto volume = testing::SmallTmpfs::mount(folder / "volume", "16m");
  if (!volume) GTEST_SKIP() << "mounting a tmpfs needs root";
  make_bundle(volume->path() / "Applications/Orvel Doctor.app");
  auto status = install_without_write_rights();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  EXPECT_FALSE(fs::exists(asked));
  expect_untouched();
}

}  // namespace
}  // namespace orvel::updates
