#pragma once
// The state of the update checks, registered once at start-up as shared state.
#include <atomic>
#include <chrono>
#include <cstdint>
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

// How much a feed may send and how long it may take, and how large an
// unpacked release may be. A hostile or broken feed must neither fill memory
// or disk nor hold a check (and with it every later one) for long.
struct UpdateLimits {
  std::uint64_t manifest_bytes = std::uint64_t{1} << 20;
  std::uint64_t release_bytes = std::uint64_t{1} << 30;
  std::uint64_t unpacked_bytes = std::uint64_t{2} << 30;
  std::uint64_t unpacked_entries = 100'000;
  std::chrono::milliseconds manifest_time = std::chrono::minutes(1);
  std::chrono::milliseconds release_time = std::chrono::minutes(30);
  // Unpacking holds the check as long as it runs; a release that takes this
  // long is no bundle.
  std::chrono::milliseconds unpack_time = std::chrono::minutes(10);
  // A request that moves less than a byte a second for this long is given up.
  std::chrono::seconds stall_time{120};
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
  UpdateLimits limits;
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

// Clears the busy flag however the holder ends, an exception (memory
// exhausted, a dialog that never answers) included: a flag left set would end
// every later check at once, for the rest of the run.
class BusyGuard {
 public:
  explicit BusyGuard(std::atomic<bool>& busy) : busy_(busy) {}
  ~BusyGuard() { busy_.exchange(false); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  std::atomic<bool>& busy_;
};

}  // namespace orvel::updates
