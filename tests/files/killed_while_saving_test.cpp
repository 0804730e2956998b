// A process killed at a random moment while it saves one of the program's
// files leaves that file whole: the old text or the new one (or, for the
// login entries, no file), never an empty or cut one; and what it left beside
// the file is gone after the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "autostart/autostart_entry.h"
#include "autostart/launch_agent.h"
#include "files/probe_files.h"
#include "menu/temp_home.h"
#include "prefs/preferences_file.h"
#include "window_state/placement_file.h"

extern char** environ;

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAbsent = "(no file)";

std::string state_of(const fs::path& path) {
  if (!fs::exists(fs::symlink_status(path))) return kAbsent;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Starts the probe and returns once it is about to save for the first time.
pid_t start_probe(const std::string& what, const fs::path& place) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  std::vector<std::string> argv{FILES_PROBE, what, place.string()};
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, FILES_PROBE, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  char byte = 0;
  const bool started = spawned == 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return started ? pid : -1;
}

struct Kind {
  const char* name;
  // The place the probe is given, with the file that stands there before.
  std::function<fs::path(const TempHome&)> prepare;
  std::function<fs::path(const fs::path& place)> file;
  std::function<std::set<std::string>(const fs::path& probe)> whole_states;
  // One more save, by this process.
  std::function<void(const fs::path& place, const fs::path& probe)> save;
};

fs::path data_folder(const TempHome& home) { return home.path() / ".config" / kProbeName; }

const Kind kKinds[] = {
    {"preferences",
     [](const TempHome& home) {
       prefs::write_preferences(data_folder(home), 1.1);
       return data_folder(home);
     },
     [](const fs::path& place) { return place / "preferences.json"; },
     [](const fs::path&) { return std::set<std::string>{prefs::preferences_text(1.1), prefs::preferences_text(1.25)}; },
     [](const fs::path& place, const fs::path&) { prefs::write_preferences(place, 1.1); }},
    {"placement",
     [](const TempHome& home) {
       (void)window_state::write_placement_file(data_folder(home), placements()[0]);
       return data_folder(home);
     },
     [](const fs::path& place) { return place / ".window-state.json"; },
     [](const fs::path&) {
       return std::set<std::string>{window_state::placement_table_text(placements()[0]),
                                    window_state::placement_table_text(placements()[1])};
     },
     [](const fs::path& place, const fs::path&) { (void)window_state::write_placement_file(place, placements()[0]); }},
    {"autostart",
     [](const TempHome& home) {
       fs::create_directories(home.path() / ".config" / "autostart");
       return home.path() / ".config" / "autostart";
     },
     [](const fs::path& place) { return place / (std::string(kProbeName) + ".desktop"); },
     [](const fs::path& probe) {
       return std::set<std::string>{kAbsent, autostart::autostart_entry_text("Orvel Doctor", probe).value()};
     },
     [](const fs::path& place, const fs::path& probe) {
       (void)autostart::AutostartEntry(kProbeName, "Orvel Doctor", probe, place).enable();
     }},
    {"launch-agent",
     [](const TempHome& home) {
       fs::create_directories(home.path() / "Library" / "LaunchAgents");
       return home.path();
     },
     [](const fs::path& place) { return place / "Library" / "LaunchAgents" / (std::string(kProbeName) + ".plist"); },
     [](const fs::path& probe) {
       return std::set<std::string>{kAbsent, autostart::launch_agent_plist(kProbeName, {probe.string()})};
     },
     [](const fs::path& place, const fs::path& probe) { (void)autostart::LaunchAgent(kProbeName, probe, place).enable(); }},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class KilledWhileSavingTest : public ::testing::TestWithParam<Kind> {};

TEST_P(KilledWhileSavingTest, LeavesTheOldOrTheNewFileWhole) {
  TempHome home;
  const fs::path place = GetParam().prepare(home);
  const fs::path file = GetParam().file(place);
  const auto whole = GetParam().whole_states(fs::canonical(FILES_PROBE));

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> microseconds(0, 3000);
  // About a second and a half of kills, but never fewer than a few dozen: a
  // sanitizer build on a busy machine starts the probe far more slowly.
  const auto start = std::chrono::steady_clock::now();
  const auto enough_time = start + std::chrono::milliseconds(1500);
  const auto give_up = start + std::chrono::seconds(60);
  int kills = 0;
  std::map<std::string, int> torn;
  while (kills < 300 && (std::chrono::steady_clock::now() < enough_time || kills < 40) &&
         std::chrono::steady_clock::now() < give_up) {
    const pid_t probe = start_probe(GetParam().name, place);
    ASSERT_GT(probe, 0) << "the probe did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    ::kill(probe, SIGKILL);
    int status = 0;
    ::waitpid(probe, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the probe ended by itself";
    ++kills;
    const std::string state = state_of(file);
    if (!whole.contains(state)) ++torn[state.size() < 40 ? "\"" + state + "\"" : std::to_string(state.size()) + " bytes"];
  }
  EXPECT_GT(kills, 20);
  for (const auto& [state, count] : torn) ADD_FAILURE() << count << " of " << kills << " kills left " << state;

  // What the kills left beside the file goes with the next save.
  int left = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) left += entry.path() != file;
  GetParam().save(place, fs::canonical(FILES_PROBE));
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path(), file) << "after " << left << " files left beside it by " << kills << " kills";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, KilledWhileSavingTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace orvel::testing
