// The program's files where the disk or the user left something odd: a full
// disk as HOME, and at each file's path a link, a dangling link, a folder, a
// FIFO or a link to an endless device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "autostart/autostart_entry.h"
#include "autostart/launch_agent.h"
#include "autostart/launch_at_login.h"
#include "autostart/toggle.h"
#include "files/file_replace.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"
#include "platform/private_tmpfs.h"
#include "prefs/preferences_file.h"
#include "prefs/zoom.h"
#include "support/file_text.h"
#include "window_state/placement_file.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using window_state::PlacementTable;
using window_state::WindowPlacement;

constexpr const char* kIdentifier = "com.example.desktop.doctor";

using orvel::testing::read_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const PlacementTable kBefore{{"main", WindowPlacement{1200, 760, 50, 60, 7, 8, false, true, true, false}}};
const PlacementTable kAfter{{"main", WindowPlacement{1440, 900, 300, 200, 50, 60, false, true, true, false}}};

TEST(FullDiskAsHome, EveryFileKeepsItsLastWholeStateAndOpenAtLoginStaysOff) {
  TempHome home;
  auto disk = PrivateTmpfs::mount(home.path(), "256k");
  if (!disk) GTEST_SKIP() << "needs root to mount a tmpfs";
  auto shell = make_shell();
  platform::AppBuilder builder;
  builder.manage(shell);
  autostart::add_launch_at_login(builder, kIdentifier, "Orvel Doctor");
  auto built = build_headless_app(builder);
  ASSERT_TRUE(built.app);
  auto item = std::make_shared<platform::headless::HeadlessCheckItem>("autostart", false);
  shell->autostart_item.set(item);

  const fs::path data = home.path() / ".config" / kIdentifier;
  prefs::zoom_action(*built.app, *shell, prefs::ZoomAction::In);
  ASSERT_TRUE(window_state::write_placement_file(data, kBefore));
  ASSERT_EQ(read_file(data / "preferences.json"), prefs::preferences_text(1.1));
  disk->fill();

  prefs::zoom_action(*built.app, *shell, prefs::ZoomAction::In);
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.25);  // the factor in memory is as the action made it
  EXPECT_FALSE(window_state::write_placement_file(data, kAfter));
  autostart::toggle_launch_at_login(*built.app, *shell);

  EXPECT_EQ(read_file(data / "preferences.json"), prefs::preferences_text(1.1));
  EXPECT_EQ(read_file(data / ".window-state.json"), window_state::placement_table_text(kBefore));
  EXPECT_EQ(names_in(data), (std::vector<std::string>{".window-state.json", "preferences.json"}));
  EXPECT_FALSE(item->is_checked());
  const fs::path autostart = home.path() / ".config" / "autostart";
  EXPECT_TRUE(!fs::exists(autostart) || names_in(autostart).empty());
  EXPECT_FALSE(autostart::is_launch_at_login_enabled(*built.app));
}

// ---- one table: each file the program keeps, each odd entry at its path ----

fs::path program() { return fs::canonical("/proc/self/exe"); }

autostart::AutostartEntry autostart_entry(const fs::path& home) {
  return {kIdentifier, "Orvel Doctor", program(), home / ".config" / "autostart"};
}
autostart::LaunchAgent launch_agent(const fs::path& home) { return {kIdentifier, program(), home}; }

std::string state_of(const autostart::LoginEntry& entry) {
  auto enabled = entry.is_enabled();
  return enabled && *enabled ? "on" : "off";
}

// "Open at Login" chosen: off turns on, on turns off.
bool toggle(const autostart::LoginEntry& entry) {
  auto enabled = entry.is_enabled();
  return enabled && *enabled ? entry.disable().ok() : entry.enable().ok();
}

std::string zoom_read(const fs::path& home) {
  return std::to_string(prefs::read_preferences(home / ".config" / kIdentifier));
}

struct FileKind {
  const char* name;
  const char* file;       // under the home folder
  std::string own_text;   // a file of the user's own that reads as one of these
  std::string reads_own;  // what the program reads through a link to it
  std::string reads_nothing;
  std::string reads_saved;
  // What the program reads at the path ("" for a file it only writes).
  std::function<std::string(const fs::path& home)> read;
  // The user's action on it: a save, or "Open at Login" chosen; whether it
  // reported success, when it reports at all.
  std::function<std::optional<bool>(const fs::path& home)> change;
  std::function<std::string(const fs::path& home)> saved_text;
  // "Open at Login" switched off, for the login forms.
  std::function<void(const fs::path& home)> turn_off;
};

const std::string kDataFolder = std::string(".config/") + kIdentifier;

const FileKind kFileKinds[] = {
    {"replaced_file", "data/notes.txt", "the user's own file", "", "", "",
     [](const fs::path&) { return std::string(); },
     [](const fs::path& home) -> std::optional<bool> {
       return files::replace_file(home / "data" / "notes.txt", "new", 0666).ok();
     },
     [](const fs::path&) { return std::string("new"); }, nullptr},
    {"preferences", ".config/com.example.desktop.doctor/preferences.json", prefs::preferences_text(1.5),
     std::to_string(1.5), std::to_string(1.0), std::to_string(1.25), zoom_read,
     [](const fs::path& home) -> std::optional<bool> {
       prefs::write_preferences(home / kDataFolder, 1.25);
       return std::nullopt;
     },
     [](const fs::path&) { return prefs::preferences_text(1.25); }, nullptr},
    {"placement", ".config/com.example.desktop.doctor/.window-state.json",
     window_state::placement_table_text(kBefore), window_state::placement_table_text(kBefore), "{}",
     window_state::placement_table_text(kAfter),
     [](const fs::path& home) {
       return window_state::placement_table_text(window_state::read_placement_file(home / kDataFolder));
     },
     [](const fs::path& home) -> std::optional<bool> {
       return window_state::write_placement_file(home / kDataFolder, kAfter).ok();
     },
     [](const fs::path&) { return window_state::placement_table_text(kAfter); }, nullptr},
    {"autostart_entry", ".config/autostart/com.example.desktop.doctor.desktop",
     "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true\n", "on", "off", "on",
     [](const fs::path& home) { return state_of(autostart_entry(home)); },
     [](const fs::path& home) -> std::optional<bool> { return toggle(autostart_entry(home)); },
     [](const fs::path&) { return autostart::autostart_entry_text("Orvel Doctor", program()).value(); },
     [](const fs::path& home) { (void)autostart_entry(home).disable(); }},
    {"launch_agent", "Library/LaunchAgents/com.example.desktop.doctor.plist", "not a property list", "on", "off",
     "on", [](const fs::path& home) { return state_of(launch_agent(home)); },
     [](const fs::path& home) -> std::optional<bool> { return toggle(launch_agent(home)); },
     [](const fs::path&) { return autostart::launch_agent_plist(kIdentifier, {program().string()}); },
     [](const fs::path& home) { (void)launch_agent(home).disable(); }},
};

struct OddEntry {
  const char* name;
  void (*make)(const fs::path& at, const fs::path& elsewhere, const std::string& own_text);
};

const OddEntry kOddEntries[] = {
    {"link_to_another_file",
     [](const fs::path& at, const fs::path& elsewhere, const std::string& own_text) {
       write_file(elsewhere, own_text);
       fs::create_symlink(elsewhere, at);
     }},
    {"dangling_link",
     [](const fs::path& at, const fs::path& elsewhere, const std::string&) { fs::create_symlink(elsewhere, at); }},
    {"folder",
     [](const fs::path& at, const fs::path&, const std::string&) {
       fs::create_directories(at);
       write_file(at / "inside", "kept");
     }},
    {"fifo", [](const fs::path& at, const fs::path&, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"link_to_dev_zero",
     [](const fs::path& at, const fs::path&, const std::string&) { fs::create_symlink("/dev/zero", at); }},
};

void PrintTo(const FileKind& kind, std::ostream* out) { *out << kind.name; }
void PrintTo(const OddEntry& entry, std::ostream* out) { *out << entry.name; }

// Runs `action` on a thread of its own: one still waiting after a long while
// fails the test, and a FIFO at `path` then gets a writer, so that it ends.
template <class Action>
auto without_waiting(const Action& action, const fs::path& path) {
  std::packaged_task<decltype(action())()> task(action);
  auto answer = task.get_future();
  std::thread worker(std::move(task));
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "waits at " << path;
    ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
  worker.join();
  return answer.get();
}

class OddEntryTest : public ::testing::TestWithParam<std::tuple<FileKind, OddEntry>> {};

// The program reads through a link and never waits; what it writes replaces
// the entry as a name and never goes through a link; a folder there is left
// alone; nothing else is left beside the file.
TEST_P(OddEntryTest, IsReadWithoutWaitingAndReplacedAsANameOrLeftAlone) {
  const auto& [kind, odd] = GetParam();
  TempHome home;
  const fs::path path = home.path() / kind.file;
  const fs::path folder = path.parent_path();
  const fs::path elsewhere = home.path() / "elsewhere" / "file";
  fs::create_directories(folder);
  fs::create_directories(elsewhere.parent_path());
  odd.make(path, elsewhere, kind.own_text);
  const bool is_folder = fs::is_directory(fs::symlink_status(path));
  const bool links_to_own = fs::exists(elsewhere);
  const std::string elsewhere_before = links_to_own ? read_file(elsewhere) : "(none)";
  const auto read = [&] { return without_waiting([&] { return kind.read(home.path()); }, path); };

  const std::string first = read();
  EXPECT_EQ(first, links_to_own ? kind.reads_own : kind.reads_nothing);
  const bool was_on = first == "on";

  const auto reported = without_waiting([&] { return kind.change(home.path()); }, path);

  if (is_folder) {
    if (reported) {
      EXPECT_FALSE(*reported);
    }
    EXPECT_EQ(read_file(path / "inside"), "kept");
    EXPECT_EQ(read(), kind.reads_nothing);
  } else if (was_on) {
    if (reported) {
      EXPECT_TRUE(*reported);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(read(), kind.reads_nothing);
  } else {
    if (reported) {
      EXPECT_TRUE(*reported);
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(read_file(path), kind.saved_text(home.path()));
    EXPECT_EQ(read(), kind.reads_saved);
  }
  EXPECT_EQ(fs::exists(elsewhere) ? read_file(elsewhere) : "(none)", elsewhere_before);
  const auto left = names_in(folder);
  EXPECT_EQ(left, was_on ? std::vector<std::string>{} : std::vector<std::string>{path.filename().string()});

  if (kind.turn_off) {
    kind.turn_off(home.path());
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), is_folder);
    if (is_folder) {
      EXPECT_EQ(read_file(path / "inside"), "kept");
    }
    EXPECT_EQ(read(), kind.reads_nothing);
  }
}

INSTANTIATE_TEST_SUITE_P(AtEachPath, OddEntryTest,
                         ::testing::Combine(::testing::ValuesIn(kFileKinds), ::testing::ValuesIn(kOddEntries)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace orvel::testing
