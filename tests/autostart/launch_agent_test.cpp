/*
 * Tests of the macOS launch agent, a property list kept in a home folder's Library/LaunchAgents.
 * Its Label is the agent's name, and its ProgramArguments hold the program path with the XML
 * special characters escaped. Each check builds a fresh LaunchAgent through agent(), so whether
 * the agent is enabled is read back from the disk rather than from any object state. Enable needs
 * an existing absolute program and an existing Library folder, creates LaunchAgents itself and
 * overwrites any file already there. Disable removes the file and succeeds when there is none.
 * Tests that mount a private tmpfs skip when run without root.
 */
#include "autostart/launch_agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "menu/temp_home.h"
#include "platform/private_tmpfs.h"
#include "support/file_text.h"

namespace orvel::autostart {
namespace {

namespace fs = std::filesystem;

using orvel::testing::read_file;

class LaunchAgentTest : public ::testing::Test {
 protected:
  // The program lives in a folder whose name holds &, < and >, so the path written into the list
  // must be escaped; Library is made here but LaunchAgents is not.
  LaunchAgentTest() {
    fs::create_directories(home.path() / "Applications" / "A&B <Beta>");
    program = home.path() / "Applications" / "A&B <Beta>" / "orvel";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::create_directories(home.path() / "Library");
  }
  fs::path agents() const { return home.path() / "Library" / "LaunchAgents"; }
  fs::path plist() const { return agents() / "com.example.desktop.doctor.plist"; }
  LaunchAgent agent() const { return LaunchAgent("com.example.desktop.doctor", program, home.path()); }

  testing::TempHome home;
  fs::path program;
};

TEST_F(LaunchAgentTest, EnableWritesTheExactPropertyListWithEscapedPath) {
  ASSERT_EQ(agent().is_enabled().value(), false);
  ASSERT_TRUE(agent().enable());
  // The expected path: & becomes &amp;, < becomes &lt; and > becomes &gt;, while slashes and
  // spaces stay as they are.
  std::string escaped = home.path().string() + "/Applications/A&amp;B &lt;Beta&gt;/orvel";
  EXPECT_EQ(read_file(plist()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "  <key>Label</key>\n"
            "  <string>com.example.desktop.doctor</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array><string>" + escaped + "</string></array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "  </dict>\n"
            "</plist>");
  EXPECT_EQ(agent().is_enabled().value(), true);
}

TEST(LaunchAgentPlist, EscapesTheNameAndLeavesOtherCharacters) {
  // Only &, < and > are escaped, both quote characters pass through, and each argument gets its
  // own string element.
  auto text = launch_agent_plist("a&b<c>d\"e'f", {"/x", "/y"});
  EXPECT_NE(text.find("  <string>a&amp;b&lt;c&gt;d\"e'f</string>\n"), std::string::npos);
  EXPECT_NE(text.find("  <array><string>/x</string><string>/y</string></array>\n"), std::string::npos);
  EXPECT_EQ(xml_escape("&&<>"), "&amp;&amp;&lt;&gt;");
}

TEST_F(LaunchAgentTest, EnableCreatesLaunchAgentsButNotLibrary) {
  ASSERT_TRUE(agent().enable());
  EXPECT_TRUE(fs::is_directory(agents()));

  // With Library gone, enable must fail rather than create it, and it must leave nothing that
  // reads as enabled.
  fs::remove_all(home.path() / "Library");
  EXPECT_FALSE(agent().enable());
  EXPECT_FALSE(fs::exists(home.path() / "Library"));
  EXPECT_EQ(agent().is_enabled().value(), false);
}

TEST_F(LaunchAgentTest, EnableOverwritesAnExistingFile) {
  fs::create_directories(agents());
  // The 4000 bytes of junk are longer than the real list, so a write that did not truncate would
  // leave a tail behind.
  std::ofstream(plist()) << std::string(4000, 'x');
  ASSERT_TRUE(agent().enable());
  EXPECT_EQ(read_file(plist()), launch_agent_plist("com.example.desktop.doctor", {program.string()}));
}

TEST_F(LaunchAgentTest, EnableFailsForAMissingOrRelativeProgram) {
  EXPECT_FALSE(LaunchAgent("n", home.path() / "gone", home.path()).enable());
  auto old = fs::current_path();
  // From the home folder this relative path names the real program, so only its being relative can
  // make enable fail; the working folder is put back before the last check.
  fs::current_path(home.path());
  EXPECT_FALSE(LaunchAgent("n", "Applications/A&B <Beta>/orvel", home.path()).enable());
  fs::current_path(old);
  EXPECT_FALSE(fs::exists(agents()));
}

TEST_F(LaunchAgentTest, EnableFailsWhenTheFileCannotBeWritten) {
  // A plain file where the folder should be: writing fails even for root.
  std::ofstream(agents()) << "";
  EXPECT_FALSE(agent().enable());
  EXPECT_EQ(agent().is_enabled().value(), false);
}

TEST_F(LaunchAgentTest, EnableFailsInAReadOnlyFolderAndLeavesNoFile) {
  // A 64k tmpfs over LaunchAgents lets the test make the folder read-only and later fill it.
  auto disk = testing::PrivateTmpfs::mount(agents(), "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  ASSERT_TRUE(disk->make_read_only());
  EXPECT_FALSE(agent().enable());
  EXPECT_EQ(agent().is_enabled().value(), false);

  ASSERT_TRUE(disk->make_writable());
  // With the disk full the write fails, and no partial file may remain.
  disk->fill();
  EXPECT_FALSE(agent().enable());
  EXPECT_FALSE(fs::exists(plist()));
}

TEST_F(LaunchAgentTest, AnyEntryCountsAsEnabledAndDisableRemovesIt) {
  fs::create_directories(agents());
  // Enabled means only that the file exists; its content is not read.
  std::ofstream(plist()) << "not a property list";
  EXPECT_EQ(agent().is_enabled().value(), true);
  ASSERT_TRUE(agent().disable());
  EXPECT_FALSE(fs::exists(plist()));
  // Nothing there: disabling again succeeds.
  EXPECT_TRUE(agent().disable());
}

TEST_F(LaunchAgentTest, DisableFailureIsAnError) {
  auto disk = testing::PrivateTmpfs::mount(agents(), "64k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  ASSERT_TRUE(agent().enable());
  ASSERT_TRUE(disk->make_read_only());
  // Removal fails on the read-only mount, the failure is reported, and the file still counts as
  // enabled.
  EXPECT_FALSE(agent().disable());
  EXPECT_EQ(agent().is_enabled().value(), true);
}

TEST(LaunchAgentWithoutHome, EveryOperationFails) {
  // With no home there is no plist path, and every call reports failure instead of a value.
  LaunchAgent agent("n", "/bin/sh", std::nullopt);
  EXPECT_FALSE(agent.plist_path());
  EXPECT_FALSE(agent.is_enabled());
  EXPECT_FALSE(agent.enable());
  EXPECT_FALSE(agent.disable());
}

}  // namespace
}  // namespace orvel::autostart
