// The XDG autostart entry: its text, and real desktop-entry readers that check
// it and start what its Exec line names.
#include "autostart/autostart_entry.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "menu/temp_home.h"
#include "support/file_text.h"

extern char** environ;

namespace orvel::autostart {
namespace {

namespace fs = std::filesystem;

using orvel::testing::read_file;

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
  const char* exec_line;  // as it stands in the file
};

// The rules' own examples: a literal backslash in a quoted argument is four
// backslashes in the file, a literal dollar sign "\\$"; "%" is doubled.
const ExecCase kExecCases[] = {
    {"plain", "/usr/bin/orvel", R"(Exec="/usr/bin/orvel")"},
    {"space", "/opt/Orvel Doctor/orvel", R"(Exec="/opt/Orvel Doctor/orvel")"},
    {"double_quote", R"(/opt/a"b/orvel)", R"(Exec="/opt/a\\"b/orvel")"},
    {"backtick", "/opt/a`b/orvel", R"(Exec="/opt/a\\`b/orvel")"},
    {"dollar", "/opt/$HOME/orvel", R"(Exec="/opt/\\$HOME/orvel")"},
    {"backslash", R"(/opt/a\b/orvel)", R"(Exec="/opt/a\\\\b/orvel")"},
    {"percent", "/opt/100%u/orvel", R"(Exec="/opt/100%%u/orvel")"},
    {"other_reserved", "/opt/'~|&;<>*?#()/orvel", R"(Exec="/opt/'~|&;<>*?#()/orvel")"},
    {"line_feed_and_tab", "/opt/a\nb\tc/orvel", R"(Exec="/opt/a\nb\tc/orvel")"},
};

class ExecLineTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecLineTest, QuotesThePathAsTheRulesRequire) {
  auto text = autostart_entry_text("Orvel Doctor", GetParam().path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(std::string("\n") + GetParam().exec_line + "\n"), std::string::npos) << *text;
}

INSTANTIATE_TEST_SUITE_P(Paths, ExecLineTest, ::testing::ValuesIn(kExecCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartEntryText, EscapesTheNameAndRefusesWhatIsNotUtf8) {
  EXPECT_EQ(desktop_entry_string(" a\\b\n"), "\\sa\\\\b\\n");
  EXPECT_FALSE(autostart_entry_text("Orvel Doctor", "/opt/caf\xE9/orvel"));
}

// ---- real readers ----

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs `argv` with the extra environment `env` ("NAME=value"), standard output
// and error collected.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<std::string> environment = env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view inherited(*entry);
    bool replaced = false;
    for (const auto& own : env) replaced |= inherited.substr(0, own.find('=') + 1) == own.substr(0, own.find('=') + 1);
    if (!replaced) environment.emplace_back(inherited);
  }
  std::vector<char*> args, envp;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, got);
  ::close(pipe_ends[0]);
  if (spawned != 0) return outcome;
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A stand-in for the program at a path full of characters that a desktop must
// quote: when started, it writes the path it was started by to $MARKER.
class LaunchedEntryTest : public ::testing::Test {
 protected:
  fs::path make_program(const std::string& folder_name) {
    auto folder = home.path() / "Applications" / folder_name;
    fs::create_directories(folder);
    auto program = folder / "orvel doctor";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > \"$MARKER\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
  }
  fs::path enable(const fs::path& program) {
    AutostartEntry entry("com.example.desktop.doctor", "Orvel Doctor", program, home.path() / ".config" / "autostart");
    EXPECT_TRUE(entry.enable());
    return *entry.path();
  }
  // What the program wrote once started, after up to ten seconds.
  std::string started_as() const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(marker);
  }

  testing::TempHome home;
  fs::path marker = home.path() / "started-as";
  std::string marker_env = "MARKER=" + marker.string();
};

// Every character the rules reserve, and the ones they escape inside quotes.
constexpr const char* kHostileFolder = "it's \"odd\" $HOME `id` \\back #1 (a);b&c|d<e>f*g?h~i";

TEST_F(LaunchedEntryTest, DesktopFileValidateAcceptsTheEntry) {
  auto entry = enable(make_program(std::string(kHostileFolder) + " 100%u"));
  auto checked = run({"desktop-file-validate", entry.string()});
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, "");
}

// GLib's reader is the one GNOME's and Xfce's sessions start autostart entries
// with. It looks for the program before it undoes "%%", so no spelling of a
// program path with a "%" in it can be started through GLib; the folder here
// has every other character.
TEST_F(LaunchedEntryTest, GlibStartsTheProgramAtItsExactPath) {
  auto program = make_program(kHostileFolder);
  auto entry = enable(program);
  auto launched = run({"gio", "launch", entry.string()}, {marker_env});
  ASSERT_EQ(launched.status, 0) << launched.output;
  EXPECT_EQ(started_as(), program.string());
}

// Openbox's login runner reads the user's autostart folder as a session
// starts and hands each Exec line to the shell as it stands: it undoes neither
// the string escapes nor "%%", so it is given a path without '"', '`', '$',
// '\' and '%' (which it cannot start by any spelling the rules allow).
TEST_F(LaunchedEntryTest, OpenboxsLoginRunnerStartsTheProgram) {
  auto program = make_program("Orvel (x86); it's #1 & <more>|*?~");
  enable(program);
  fs::create_directories(home.path() / "no-system-entries");
  auto launched = run({"/usr/lib/x86_64-linux-gnu/openbox-xdg-autostart", "OPENBOX"},
                      {marker_env, "XDG_CONFIG_HOME=" + (home.path() / ".config").string(),
                       "XDG_CONFIG_DIRS=" + (home.path() / "no-system-entries").string()});
  ASSERT_EQ(launched.status, 0) << launched.output;
  EXPECT_EQ(started_as(), program.string());
}

}  // namespace
}  // namespace orvel::autostart
