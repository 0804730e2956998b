// Unpacking releases: the top-level folder is dropped, entries keep their
// kind and permission bits, and nothing lands outside the unpacking folder.
#include "updates/release_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "updates/release_builder.h"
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

TEST(ReleaseArchive, UnpacksBelowTheTopLevelFolderWithPermissionsAndLinks) {
  testing::TempFolder folder;
  const fs::path into = folder / "unpack";
  fs::create_directory(into);
  const std::string archive = testing::make_tar_gz({
      folder_entry("Orvel Doctor.app/", 0750),
      file_entry("Orvel Doctor.app/orvel-doctor", "#!/bin/sh\n", 0755),
      // No entry for this file's folder: it is created on the way.
      file_entry("Orvel Doctor.app/resources/page/index.html", "<!doctype html>", 0640),
      {"Orvel Doctor.app/current", "", 0777, ArchiveEntry::Kind::Symlink, "resources"},
      {"Orvel Doctor.app/start", "", 0755, ArchiveEntry::Kind::Hardlink, "Orvel Doctor.app/orvel-doctor"},
      file_entry("Orvel Doctor.app/setuid-tool", "x", 04755),
  });
  auto done = unpack_release(archive, into);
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
       {{"Orvel.app/out", "", 0777, ArchiveEntry::Kind::Symlink, ".."}, file_entry("Orvel.app/out/escaped", "x")}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    testing::TempFolder folder;
    fs::create_directory(folder / "unpack");
    EXPECT_FALSE(unpack_release(testing::make_tar_gz(entries), folder / "unpack"));
    EXPECT_FALSE(fs::exists(folder / "escaped"));
    EXPECT_FALSE(fs::exists("/escaped"));
  }
}

TEST(ReleaseArchive, RefusesWhatIsNoGzipTarArchive) {
  testing::TempFolder folder;
  EXPECT_FALSE(unpack_release("plain text, not an archive", folder.path()));
  std::string truncated = testing::make_tar_gz({file_entry("Orvel.app/big", std::string(100000, 'x'))});
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(unpack_release(truncated, folder.path()));
}

}  // namespace
}  // namespace orvel::updates
