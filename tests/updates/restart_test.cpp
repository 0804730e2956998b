// The restart after an update: which executable starts, with which
// arguments, and a whole application that installs an update and restarts.
#include "updates/restart.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/spawn.h"
#include "updates/feed_fixture.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Pastes `executable_entry` unchanged into a minimal property list with the same bundle identifier
// as kTestIdentifier, so a fragment holding a wrong value type still gives a well-formed plist.
std::string info_plist(const std::string& executable_entry) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.desktop.doctor</string>" +
         executable_entry + "</dict></plist>\n";
}

TEST(RestartExecutable, FollowsTheBundlesInfoPlistWhenThereIsOne) {
  testing::TempFolder folder;
  const fs::path macos = folder / "Orvel Doctor.app/Contents/MacOS";
  const fs::path recorded = macos / "Orvel Doctor";
  fs::create_directories(macos);
  // Without an Info.plist in Contents, the parent of MacOS, the recorded path comes back as it is.
  EXPECT_EQ(restart_executable(recorded), recorded);  // no Info.plist

  testing::write_file(macos.parent_path() / "Info.plist",
                      info_plist("<key>CFBundleExecutable</key><string>Orvel Doctor Next</string>"));
  // A string CFBundleExecutable replaces only the file name, so the result stays in the same MacOS
  // folder.
  EXPECT_EQ(restart_executable(recorded), macos / "Orvel Doctor Next");

  // A value that is no string, and a file that is no property list, both fall back to the recorded
  // path instead of failing.
  testing::write_file(macos.parent_path() / "Info.plist", info_plist("<key>CFBundleExecutable</key><integer>1</integer>"));
  EXPECT_EQ(restart_executable(recorded), recorded);
  testing::write_file(macos.parent_path() / "Info.plist", "not a property list");
  EXPECT_EQ(restart_executable(recorded), recorded);

  // Outside a Contents/MacOS folder the recorded path is started as it is.
  testing::write_file(folder / "Other.app/MacOS/Info.plist", info_plist("<key>CFBundleExecutable</key><string>x</string>"));
  // This Info.plist sits in a MacOS folder with no Contents parent, so its entry is not consulted
  // even though it names an executable.
  EXPECT_EQ(restart_executable(folder / "Other.app/MacOS/orvel"), folder / "Other.app/MacOS/orvel");
  EXPECT_EQ(restart_executable("/opt/Orvel Doctor.app/orvel-doctor"), "/opt/Orvel Doctor.app/orvel-doctor");
}

// A whole application: it checks from the menu, the user agrees, the release
// replaces its bundle, and the program ends with status 0 while the new
// version's executable (renamed in the new Info.plist) starts with the same
// arguments.
class RestartTest : public testing::FeedTest {};

TEST_F(RestartTest, AnInstalledUpdateRestartsIntoTheNewExecutable) {
  const fs::path bundle = folder / "Applications/Orvel Test.app";
  const fs::path macos = bundle / "Contents/MacOS";
  fs::create_directories(macos);
  // The probe built by the tests becomes the current version's executable, which the current
  // Info.plist names.
  fs::copy_file(UPDATES_PROBE, macos / "orvel-probe");
  testing::write_file(bundle / "Contents/Info.plist",
                      info_plist("<key>CFBundleExecutable</key><string>orvel-probe</string>"));

  // The release renames the executable to orvel-next, a script that writes its arguments one per
  // line to a temporary file and then moves it, so started.txt only ever appears complete.
  const std::string archive = testing::make_tar_gz({
      testing::folder_entry("Orvel Test.app/"),
      testing::file_entry("Orvel Test.app/Contents/Info.plist",
                          info_plist("<key>CFBundleExecutable</key><string>orvel-next</string>")),
      testing::file_entry("Orvel Test.app/Contents/MacOS/orvel-next",
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                          "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started.txt\"\n",
                          0755),
  });
  testing::write_file(server().folder() / "restart.tar.gz", archive);
  serve("/restart.tar.gz", testing::Route{200, "", (server().folder() / "restart.tar.gz").string()});
  serve_json("/latest.json", {{"version", "1.2.0"},
                              {"url", server().url("/restart.tar.gz")},
                              {"signature", key.sign(archive, "timestamp:1700000000\tversion:1.2.0")}});
  apply_routes();
  const fs::path settings_file = folder / "settings.json";
  testing::write_file(settings_file, settings({server().url("/latest.json")}).dump());

  // The extra arguments follow the probe's own; "two words" checks that an argument with a space
  // reaches the new executable as one argument.
  auto status = platform::run_silently({(macos / "orvel-probe").string(), "app", settings_file.string(),
                                        server().ca_file().string(), "--flag", "two words"});
  ASSERT_TRUE(status);
  // Status 0 comes from the old process ending after it has installed the update and launched the
  // new executable.
  EXPECT_EQ(*status, 0);

  const fs::path started = macos / "started.txt";
  // The new executable runs on its own after the probe has exited, so the test waits up to 20
  // seconds for its file.
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       !fs::exists(started) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
  }
  // Every argument of the first run, in order, must reach the restarted executable.
  EXPECT_EQ(testing::read_file(started),
            "app\n" + settings_file.string() + "\n" + server().ca_file().string() + "\n--flag\ntwo words\n");
  // The replaced bundle keeps nothing of the old version's MacOS folder.
  EXPECT_FALSE(fs::exists(macos / "orvel-probe"));  // the old version is gone
}

}  // namespace
}  // namespace orvel::updates
