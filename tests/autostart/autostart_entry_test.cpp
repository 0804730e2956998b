// The XDG autostart entry: its text, and real desktop-entry readers that check
// it and start what its Exec line names.
#include "autostart/autostart_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "autostart/login_runners.h"
#include "menu/temp_home.h"
#include "support/file_text.h"

namespace orvel::autostart {
namespace {

namespace fs = std::filesystem;

using orvel::testing::read_file;
using orvel::testing::run;

TEST(AutostartEntryText, IsAMinimalApplicationEntry) {
  EXPECT_EQ(autostart_entry_text("Orvel Doctor", "/opt/orvel/orvel-doctor").value(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Orvel Doctor\n"
            "Exec=\"/opt/orvel/orvel-doctor\"\n");
}

struct ExecCase {
  const char* name;
  const char* path;
  const char* exec_line;  // as it stands in the file; nullptr when the entry is refused
};

// In double quotes every other character the rules reserve stands as it is.
// A path with '%' no GLib launcher can start (it looks for the program before
// it undoes "%%"); one with '"', '`', '$', '\' or a control character the
// runners that hand the Exec line to a shell cannot (they undo no escapes).
const ExecCase kExecCases[] = {
    {"plain", "/usr/bin/orvel", R"(Exec="/usr/bin/orvel")"},
    {"space", "/opt/Orvel Doctor/orvel", R"(Exec="/opt/Orvel Doctor/orvel")"},
    {"other_reserved", "/opt/'~|&;<>*?#()=[]{}!/orvel", R"(Exec="/opt/'~|&;<>*?#()=[]{}!/orvel")"},
    {"non_ascii", "/opt/\xC3\xB8rvel/orvel", "Exec=\"/opt/\xC3\xB8rvel/orvel\""},
    {"percent", "/opt/100%u/orvel", nullptr},
    {"double_quote", R"(/opt/a"b/orvel)", nullptr},
    {"backtick", "/opt/a`b/orvel", nullptr},
    {"dollar", "/opt/$HOME/orvel", nullptr},
    {"backslash", R"(/opt/a\b/orvel)", nullptr},
    {"line_feed", "/opt/a\nb/orvel", nullptr},
    {"tab", "/opt/a\tb/orvel", nullptr},
    {"delete", "/opt/a\x7F" "b/orvel", nullptr},
    {"not_utf8", "/opt/caf\xE9/orvel", nullptr},
};

class ExecLineTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecLineTest, QuotesThePathOrRefusesIt) {
  auto text = autostart_entry_text("Orvel Doctor", GetParam().path);
  if (GetParam().exec_line == nullptr) {
    EXPECT_FALSE(text);
    return;
  }
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(std::string("\n") + GetParam().exec_line + "\n"), std::string::npos) << *text;
}

INSTANTIATE_TEST_SUITE_P(Paths, ExecLineTest, ::testing::ValuesIn(kExecCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartEntryText, EscapesTheNameAndGivesAHiddenEntry) {
  EXPECT_EQ(desktop_entry_string(" a\\b\n"), "\\sa\\\\b\\n");
  EXPECT_EQ(hidden_entry_text("Orvel Doctor").value(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Orvel Doctor\n"
            "Hidden=true\n");
  EXPECT_FALSE(hidden_entry_text("Orvel \xFF"));
}

// ---- real readers ----

// A stand-in for the program at a path full of characters that a desktop must
// quote: when started, it puts the path it was started by in $MARKER.
class LaunchedEntryTest : public ::testing::Test {
 protected:
  // Every character the rules reserve that a program path may hold.
  fs::path make_program() {
    auto folder = home.path() / "Applications" / "Orvel (x86); it's #1 & <more>|*?~ [a]{b}=!";
    fs::create_directories(folder);
    auto program = folder / "orvel doctor";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > \"$MARKER.new\" && mv \"$MARKER.new\" \"$MARKER\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
  }
  fs::path enable(const fs::path& program) {
    AutostartEntry entry("com.example.desktop.doctor", "Orvel Doctor", program, home.path() / ".config" / "autostart");
    EXPECT_TRUE(entry.enable());
    return *entry.path();
  }
  // What the program put in the marker once started, within a minute.
  std::string started_as() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read_file(marker);
  }

  testing::TempHome home;
  fs::path marker = home.path() / "started-as";
  std::string marker_env = "MARKER=" + marker.string();
};

TEST_F(LaunchedEntryTest, DesktopFileValidateAcceptsTheEntryAndTheHiddenOne) {
  auto entry = enable(make_program());
  auto checked = run({"desktop-file-validate", entry.string()});
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, "");

  testing::write_file(entry, hidden_entry_text("Orvel Doctor").value());
  checked = run({"desktop-file-validate", entry.string()});
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, "");
}

// GLib's reader is the one GNOME's and Xfce's sessions start autostart entries with.
TEST_F(LaunchedEntryTest, GlibStartsTheProgramAtItsExactPath) {
  auto program = make_program();
  auto entry = enable(program);
  auto launched = run({"gio", "launch", entry.string()}, {marker_env});
  ASSERT_EQ(launched.status, 0) << launched.output;
  EXPECT_EQ(started_as(), program.string());
}

// Openbox's login runner reads the user's autostart folder as a session
// starts and hands each Exec line to the shell as it stands.
TEST_F(LaunchedEntryTest, OpenboxsLoginRunnerStartsTheProgram) {
  auto program = make_program();
  enable(program);
  auto runner = testing::openbox_login_runner();
  ASSERT_TRUE(runner) << "openbox-xdg-autostart is not installed";
  fs::create_directories(home.path() / "no-system-entries");
  auto launched = run({runner->string(), "OPENBOX"},
                      {marker_env, "XDG_CONFIG_HOME=" + (home.path() / ".config").string(),
                       "XDG_CONFIG_DIRS=" + (home.path() / "no-system-entries").string()});
  ASSERT_EQ(launched.status, 0) << launched.output;
  EXPECT_EQ(started_as(), program.string());
}

}  // namespace
}  // namespace orvel::autostart
