// Installing a release over the bundle: the swap, what is refused, and the
// administrator's path where the user may not move the bundle.
#include "updates/bundle_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/spawn.h"
#include "updates/release_builder.h"
#include "updates/temp_folder.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;
using testing::file_entry;
using testing::folder_entry;

const std::string kNewRelease = testing::make_tar_gz({
    folder_entry("Orvel Doctor.app/"),
    file_entry("Orvel Doctor.app/orvel-doctor", "new version", 0755),
    file_entry("Orvel Doctor.app/notes.txt", "1.2.0"),
});

class BundleInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temporary);
    testing::write_file(bundle / "orvel-doctor", "old version");
    testing::write_file(bundle / "old-only.txt", "left from 1.0.0");
    options.temporary_folder = temporary;
    options.elevation_command = {"/bin/false"};
  }

  bool temporary_is_empty() const { return fs::is_empty(temporary); }

  testing::TempFolder folder;
  fs::path bundle = folder / "Applications/Orvel Doctor.app";
  fs::path temporary = folder / "tmp";
  InstallerOptions options;
};

TEST_F(BundleInstallTest, ReplacesTheBundleAndLeavesNoTemporaryFolder) {
  auto done = install_release(kNewRelease, bundle, options);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "new version");
  EXPECT_EQ(fs::status(bundle / "orvel-doctor").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(testing::read_file(bundle / "notes.txt"), "1.2.0");
  EXPECT_FALSE(fs::exists(bundle / "old-only.txt"));
  EXPECT_TRUE(temporary_is_empty());
  EXPECT_EQ(fs::directory_iterator(bundle.parent_path()) == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(BundleInstallTest, ABrokenReleaseLeavesTheBundleAsItWas) {
  const std::string escaping = testing::make_tar_gz({file_entry("Orvel Doctor.app/ok", "x"),
                                                     file_entry("Orvel Doctor.app/../../escaped", "x")});
  for (const std::string& archive : {std::string("not an archive"), escaping}) {
    EXPECT_FALSE(install_release(archive, bundle, options));
    EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "old version");
    EXPECT_TRUE(fs::exists(bundle / "old-only.txt"));
    EXPECT_TRUE(temporary_is_empty());
  }
}

TEST_F(BundleInstallTest, OnlyAnAppFolderIsEverReplaced) {
  // Where the executable lies in a shared folder, that folder is no bundle.
  const fs::path shared = folder / "bin";
  testing::write_file(shared / "orvel-doctor", "old version");
  testing::write_file(shared / "another-program", "keep me");
  EXPECT_FALSE(install_release(kNewRelease, shared, options));
  EXPECT_EQ(testing::read_file(shared / "another-program"), "keep me");
  EXPECT_TRUE(temporary_is_empty());
}

// The administrator's script, run here without asking for rights.
TEST_F(BundleInstallTest, TheAdministratorsSwapKeepsTheOldBundleUntilTheNewOneIsInPlace) {
  const std::vector<std::string> no_elevation{"/usr/bin/env"};
  const fs::path unpacked = folder / "unpacked";
  testing::write_file(unpacked / "orvel-doctor", "new version");
  const fs::path aside = folder / "Applications/Orvel Doctor.app.previous-1";

  ASSERT_TRUE(replace_with_elevation(bundle, unpacked, aside, no_elevation));
  EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "new version");
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_FALSE(fs::exists(unpacked));

  // The new bundle cannot be moved in (it is missing): the old one goes back.
  EXPECT_FALSE(replace_with_elevation(bundle, folder / "missing", aside, no_elevation));
  EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "new version");
  EXPECT_FALSE(fs::exists(aside));

  // Something already at the aside path is never overwritten.
  testing::write_file(aside / "someone-elses", "x");
  testing::write_file(unpacked / "orvel-doctor", "newer version");
  EXPECT_FALSE(replace_with_elevation(bundle, unpacked, aside, no_elevation));
  EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "new version");
  EXPECT_TRUE(fs::exists(aside / "someone-elses"));

  EXPECT_FALSE(replace_with_elevation(bundle, unpacked, folder / "other-aside", {"/nonexistent/pkexec"}));
  EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "new version");
}

// A user who may not write where the bundle lies is asked for an
// administrator's rights; refusing leaves the bundle as it was. The install
// runs as its own process under an unprivileged account when the tests run as
// root, since root may write anywhere.
TEST_F(BundleInstallTest, WhereTheUserMayNotWriteTheAdministratorIsAskedAndRefusingChangesNothing) {
  fs::permissions(folder.path(), fs::perms::all);  // everyone may reach the files below
  fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
  const fs::path archive = folder / "release.tar.gz";
  testing::write_file(archive, kNewRelease);
  fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path asked = temporary / "asked.txt";
  // The stand-in for pkexec notes how it was called and answers as when the user cancels.
  const fs::path elevation = folder / "elevation.sh";
  testing::write_file(elevation, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked.string() + "'\nexit 126\n");
  fs::permissions(elevation, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(bundle.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);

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
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);

  const std::string call = testing::read_file(asked);
  EXPECT_NE(call.find("/bin/sh\n-c\n"), std::string::npos) << call;
  EXPECT_NE(call.find("\n" + bundle.string() + "\n"), std::string::npos) << call;
  EXPECT_EQ(testing::read_file(bundle / "orvel-doctor"), "old version");
  EXPECT_TRUE(fs::exists(bundle / "old-only.txt"));
  fs::remove(asked);
  EXPECT_TRUE(temporary_is_empty());
}

}  // namespace
}  // namespace orvel::updates
