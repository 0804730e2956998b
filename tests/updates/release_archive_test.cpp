// Unpacking releases: the top-level folder is dropped, entries keep their
// kind and permission bits, nothing lands outside the unpacking folder, and
// a write that does not fully succeed fails the release.
#include "updates/release_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "updates/other_user.h"
#include "updates/release_builder.h"
#include "updates/small_tmpfs.h"
#include "updates/temp_folder.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::file_entry;
using testing::folder_entry;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

Result<void> unpack(const std::string& archive, const fs::path& into, const UpdateLimits& limits = {}) {
  const testing::ArchiveFile file(into.parent_path() / "release.tar.gz", archive);
  return unpack_release(file.fd(), into, limits);
}

TEST(ReleaseArchive, UnpacksBelowTheTopLevelFolderWithPermissionsAndLinks) {
  testing::TempFolder folder;
  const fs::path into = folder / "unpack";
  fs::create_directory(into);
  const std::string archive = testing::make_tar_gz({
      folder_entry("Orvel Doctor.app/", 0750),
      file_entry("Orvel Doctor.app/orvel-doctor", "#!/bin/sh\n", 0755),
      // No entry for this file's folder: it is created on the way.
      file_entry("Orvel Doctor.app/resources/page/index.html", "<!doctype html>", 0640),
      testing::symlink_entry("Orvel Doctor.app/current", "resources"),
      {"Orvel Doctor.app/start", "", 0755, ArchiveEntry::Kind::Hardlink, "Orvel Doctor.app/orvel-doctor"},
      file_entry("Orvel Doctor.app/setuid-tool", "x", 04755),
      // Nobody but the owner may change what is installed.
      folder_entry("Orvel Doctor.app/shared/", 0777),
      file_entry("Orvel Doctor.app/shared/open.txt", "x", 0666),
      // Stored without the owner's right to write, yet filled.
      folder_entry("Orvel Doctor.app/sealed/", 0500),
      file_entry("Orvel Doctor.app/sealed/inside", "sealed", 0444),
  });
  auto done = unpack(archive, into);
  ASSERT_TRUE(done) << done.error().message;

  EXPECT_EQ(mode_of(into), 0750u);  // the top-level entry applies to the folder itself
  EXPECT_EQ(testing::read_file(into / "orvel-doctor"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(into / "orvel-doctor"), 0755u);
  EXPECT_EQ(testing::read_file(into / "resources/page/index.html"), "<!doctype html>");
  EXPECT_EQ(mode_of(into / "resources/page/index.html"), 0640u);
  EXPECT_EQ(fs::read_symlink(into / "current"), "resources");
  EXPECT_TRUE(fs::equivalent(into / "start", into / "orvel-doctor"));
  EXPECT_EQ(mode_of(into / "setuid-tool"), 0755u);  // never a set-id bit
  EXPECT_EQ(mode_of(into / "shared"), 0755u);
  EXPECT_EQ(mode_of(into / "shared/open.txt"), 0644u);
  EXPECT_EQ(mode_of(into / "sealed"), 0500u);
  EXPECT_EQ(mode_of(into / "sealed/inside"), 0444u);
  EXPECT_EQ(testing::read_file(into / "sealed/inside"), "sealed");
}

// Folders whose stored modes deny their owner entering them get their modes
// after everything below them, also where names that extend theirs ("a-b",
// "a.b") sort between them and their contents. Run by a user who is not
// root where the tests may play one: root enters any folder.
TEST(ReleaseArchive, AFolderGetsItsModeAfterEverythingBelowIt) {
  testing::TempFolder folder;
  const fs::path into = folder / "unpack";
  fs::create_directory(into);
  const std::string archive = testing::make_tar_gz({
      folder_entry("Orvel.app/a/", 0600),
      folder_entry("Orvel.app/a-b/", 0400),
      folder_entry("Orvel.app/a-b/c/", 0500),
      folder_entry("Orvel.app/a/b/", 0500),
      folder_entry("Orvel.app/a.b/", 0600),
      folder_entry("Orvel.app/a/b/c/", 0700),
      folder_entry("Orvel.app/a/b-c/", 0100),
      file_entry("Orvel.app/a/b/c/file", "x", 0400),
  });
  const testing::ArchiveFile file(folder / "release.tar.gz", archive);
  int status = 0;
  if (testing::can_play_users()) {
    fs::permissions(folder.path(), static_cast<fs::perms>(0755));
    testing::give_tree(into, testing::kUpdatingUser);
    testing::UserProcess user(testing::kUpdatingUser, [&] { return unpack_release(file.fd(), into, {}) ? 0 : 1; });
    status = user.wait();
  } else {
    status = unpack_release(file.fd(), into, {}) ? 0 : 1;
  }
  ASSERT_EQ(status, 0);
  const std::pair<const char*, mode_t> modes[] = {{"a", 0600},   {"a-b", 0400}, {"a-b/c", 0500}, {"a/b", 0500},
                                                  {"a.b", 0600}, {"a/b/c", 0700}, {"a/b-c", 0100}, {"a/b/c/file", 0400}};
  for (const auto& [path, mode] : modes) EXPECT_EQ(mode_of(into / path), mode) << path;
}

TEST(ReleaseArchive, RefusesEntriesThatLeaveTheFolderOrAreNoFileFolderOrLink) {
  const std::vector<std::pair<std::string, std::vector<ArchiveEntry>>> cases = {
      {"parent folder", {file_entry("Orvel.app/../escaped", "x")}},
      {"deep parent folder", {file_entry("Orvel.app/a/../../escaped", "x")}},
      {"absolute", {file_entry("/escaped", "x")}},
      {"hard link outside", {{"Orvel.app/link", "", 0644, ArchiveEntry::Kind::Hardlink, "../escaped"}}},
      {"fifo", {{"Orvel.app/pipe", "", 0644, ArchiveEntry::Kind::Fifo, ""}}},
      // A link planted first, then a file written through it.
      {"through a link",
       {testing::symlink_entry("Orvel.app/out", ".."), file_entry("Orvel.app/out/escaped", "x")}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    testing::TempFolder folder;
    fs::create_directory(folder / "unpack");
    EXPECT_FALSE(unpack(testing::make_tar_gz(entries), folder / "unpack"));
    EXPECT_FALSE(fs::exists(folder / "escaped"));
    EXPECT_FALSE(fs::exists("/escaped"));
  }
}

TEST(ReleaseArchive, RefusesWhatIsNoGzipTarArchive) {
  testing::TempFolder folder;
  fs::create_directory(folder / "unpack");
  EXPECT_FALSE(unpack("plain text, not an archive", folder / "unpack"));
  std::string truncated = testing::make_tar_gz({file_entry("Orvel.app/big", std::string(100000, 'x'))});
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(unpack(truncated, folder / "unpack"));
}

// A release is a tar archive under exactly one layer of gzip: a tar without
// it, or a gzip inside a gzip (which packs far more entries in as many bytes),
// is refused before anything is unpacked.
TEST(ReleaseArchive, TakesExactlyOneGzipLayerOverATar) {
  const std::vector<ArchiveEntry> bundle{folder_entry("Orvel.app/"), file_entry("Orvel.app/Contents/x", "x")};
  for (const int layers : {0, 2, 3}) {
    SCOPED_TRACE(std::to_string(layers) + " gzip layers");
    testing::TempFolder folder;
    fs::create_directory(folder / "unpack");
    auto done = unpack(testing::make_tar(bundle, layers), folder / "unpack");
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("gzip"), std::string::npos) << done.error().message;
    EXPECT_TRUE(fs::is_empty(folder / "unpack"));
  }
  testing::TempFolder folder;
  fs::create_directory(folder / "unpack");
  EXPECT_TRUE(unpack(testing::make_tar(bundle, 1), folder / "unpack"));
}

// A release that unpacks to far more than it weighs (a run of zeros), into
// more entries than a bundle has (whatever the entries name, and the folders
// a deep path makes), or for longer than an unpacking may take stops at the
// limit, not at the disk's end.
TEST(ReleaseArchive, StopsAtTheLimitsOfSizeEntriesAndTime) {
  UpdateLimits limits;
  limits.unpacked_bytes = 1 << 20;
  limits.unpacked_entries = 50;
  std::vector<ArchiveEntry> many{folder_entry("Orvel.app/")};
  for (int i = 0; i < 60; ++i) many.push_back(file_entry("Orvel.app/f" + std::to_string(i), "x"));
  // "./" names the archive's own root and unpacks nothing, yet is read.
  std::vector<ArchiveEntry> roots{folder_entry("Orvel.app/")};
  for (int i = 0; i < 60; ++i) roots.push_back(folder_entry("./"));
  // Each folder a path makes on the way is an entry on the disk.
  std::string deep = "Orvel.app/";
  for (int i = 0; i < 60; ++i) deep += "d/";
  UpdateLimits no_time = limits;
  no_time.unpack_time = std::chrono::milliseconds(0);
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    UpdateLimits limits;
    const char* failure;
  };
  const Case cases[] = {
      {"more than 1 MiB", {file_entry("Orvel.app/zeros", std::string(8 << 20, '\0'))}, limits,
       "the release unpacks to more than"},
      {"more bytes over several files",
       {file_entry("Orvel.app/a", std::string(600 << 10, '\0')), file_entry("Orvel.app/b", std::string(600 << 10, '\0'))},
       limits, "the release unpacks to more than"},
      {"more than 50 entries", many, limits, "the release holds more than"},
      {"more than 50 entries that name the archive's root", roots, limits, "the release holds more than"},
      {"a file 60 folders deep", {file_entry(deep + "file", "x")}, limits, "the release holds more than"},
      {"no time to unpack", many, no_time, "the release takes longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    fs::create_directory(folder / "unpack");
    auto done = unpack(testing::make_tar_gz(c.entries), folder / "unpack", c.limits);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().message.starts_with(c.failure)) << done.error().message;
  }
}

// libarchive reports a write that failed for want of space as a warning; the
// release must fail, not be taken with a file cut short.
TEST(ReleaseArchive, AFullDiskFailsTheRelease) {
  testing::TempFolder folder;
  auto disk = testing::SmallTmpfs::mount(folder / "disk", "4m");
  if (!disk) GTEST_SKIP() << "mounting a tmpfs needs root";
  fs::create_directory(disk->path() / "unpack");
  const std::string archive = testing::make_tar_gz(
      {folder_entry("Orvel.app/"), file_entry("Orvel.app/payload", std::string(8 << 20, 'x'))});
  const testing::ArchiveFile file(folder / "release.tar.gz", archive);
  auto done = unpack_release(file.fd(), disk->path() / "unpack", {});
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().message.find("cannot unpack \"Orvel.app/payload\""), std::string::npos)
      << done.error().message;
}

}  // namespace
}  // namespace orvel::updates
