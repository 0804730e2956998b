// Saves one of the program's files over and over until it is killed, through
// the program's own code. Before the first save it writes one line to
// standard output, after each it may be killed.
//
//   files_probe preferences <data folder>     zoom 1.1 and 1.25 in turn
//   files_probe placement <data folder>       the two tables of placements() in turn
//   files_probe autostart <autostart folder>  the XDG entry switched on and off
//   files_probe launch-agent <home>           the launch agent switched on and off
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "autostart/autostart_entry.h"
#include "autostart/launch_agent.h"
#include "files/probe_files.h"
#include "prefs/preferences_file.h"
#include "window_state/placement_file.h"

int main(int argc, char** argv) {
  using namespace orvel;
  if (argc != 3) return 2;
  const std::string_view what = argv[1];
  const std::filesystem::path place = argv[2];
  const auto program = std::filesystem::canonical("/proc/self/exe");
  const autostart::AutostartEntry entry(testing::kProbeName, "Orvel Doctor", program, place);
  const autostart::LaunchAgent agent(testing::kProbeName, program, place);
  const autostart::LoginEntry* login = what == "autostart" ? static_cast<const autostart::LoginEntry*>(&entry)
                                                            : what == "launch-agent" ? &agent : nullptr;
  const auto tables = testing::placements();

  std::puts("saving");
  std::fflush(stdout);
  for (unsigned long round = 0;; ++round) {
    const bool odd = round % 2 == 1;
    if (what == "preferences") {
      prefs::write_preferences(place, odd ? 1.25 : 1.1);
    } else if (what == "placement") {
      (void)window_state::write_placement_file(place, tables[odd ? 1 : 0]);
    } else if (login != nullptr) {
      (void)(odd ? login->disable() : login->enable());
    } else {
      return 2;
    }
  }
}
