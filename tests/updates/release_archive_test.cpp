// Unpacking releases: the top-level folder is dropped, entries keep their
// kind and permission bits, nothing lands outside the unpacking folder, and
// a write that does not fully succeed fails the release.
#include "updates/release_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A release that unpacks to far more than it weighs (a run of zeros) or into
// more entries than a bundle has stops at the limit, not at the disk's end.
TEST(ReleaseArchive, StopsAtTheLimitsOfSizeAndEntries) {
  UpdateLimits limits;
  limits.unpacked_bytes = 1 << 20;
  limits.unpacked_entries = 50;
  std::vector<ArchiveEntry> many{folder_entry("Orvel.app/")};
  for (int i = 0; i < 60; ++i) many.push_back(file_entry("Orvel.app/f" + std::to_string(i), "x"));
  const std::vector<std::pair<std::string, std::vector<ArchiveEntry>>> cases = {
      {"more than 1 MiB", {file_entry("Orvel.app/zeros", std::string(8 << 20, '\0'))}},
      {"more bytes over several files",
       {file_entry("Orvel.app/a", std::string(600 << 10, '\0')), file_entry("Orvel.app/b", std::string(600 << 10, '\0'))}},
      {"more than 50 entries", many},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    testing::TempFolder folder;
    fs::create_directory(folder / "unpack");
    auto done = unpack(testing::make_tar_gz(entries), folder / "unpack", limits);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().message.starts_with("the release unpacks to more than") ||
                done.error().message.starts_with("the release holds more than"))
        << done.error().message;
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
