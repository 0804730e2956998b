#pragma once
// The state of the update checks, registered once at start-up as shared state.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/guarded.h"

namespace orvel::updates {

// How this process was started, recorded at start: after an update replaced
// the application's folder, the running executable's own path no longer
// names the new one, so the restart needs the path as it was.
struct LaunchRecord {
  std::filesystem::path executable;
  std::vector<std::string> arguments;  // without the program name

  static LaunchRecord of_this_process();
};

// Where and how releases are fetched and installed. The program uses the
// defaults; tests set these in code.
struct InstallerOptions {
  // A CA bundle trusted instead of the system's; only tests set it.
  std::optional<std::filesystem::path> trusted_ca_file;
  // Runs a command with administrator rights, asking for them.
  std::vector<std::string> elevation_command{"/usr/bin/pkexec"};
  // Where the temporary folders go; empty means the system's temporary folder.
  std::filesystem::path temporary_folder;
};

class UpdateState {
 public:
  UpdateState() : UpdateState(InstallerOptions{}) {}
  explicit UpdateState(InstallerOptions options, LaunchRecord launch = LaunchRecord::of_this_process())
      : options(std::move(options)), launch(std::move(launch)) {}

  // The version of the last offer the user did not take; only silent checks honour it.
  Guarded<std::optional<std::string>> declined_version;
  // True while a check runs: checks exclude each other.
  std::atomic<bool> busy{false};

  const InstallerOptions options;
  const LaunchRecord launch;
  // Set by `restart_app` when it hands the restart to the end of the event loop.
  std::atomic<bool> restart_requested{false};
};

}  // namespace orvel::updates
