/*
 * Picks the executable to start after an update and starts it. relaunch_and_exit spawns the
 * program from a LaunchRecord and ends this process without running destructors. restart_app
 * either hands that work to the end of the event loop or does it at once.
 */
#include "updates/restart.h"

#include <spawn.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "updates/updater_libraries.h"

extern char** environ;

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> bundle_executable_name(const fs::path& info_plist) {
  std::ifstream file(info_plist, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // When need_plist() reports false there is no name, and restart_executable falls back to the
  // recorded path.
  if (!need_plist()) return std::nullopt;
  plist_t root = nullptr;
  plist_calls().plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
  if (!root) return std::nullopt;
  // root is freed on every return below; the string from plist_get_string_val is copied and then
  // released with std::free.
  std::unique_ptr<void, decltype(&::plist_free)> owner(root, plist_calls().plist_free);
  if (plist_calls().plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  plist_t node = plist_calls().plist_dict_get_item(root, "CFBundleExecutable");
  if (!node || plist_calls().plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_calls().plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string name(value);
  std::free(value);
  return name;
}

}  // namespace

fs::path restart_executable(const fs::path& recorded) {
  const fs::path folder = recorded.parent_path();
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    if (auto name = bundle_executable_name(folder.parent_path() / "Info.plist")) return folder / *name;
  }
  return recorded;
}

void relaunch_and_exit(const LaunchRecord& launch) {
  const std::string program = restart_executable(launch.executable).string();
  // argv holds pointers into program and the launch arguments, which outlive the posix_spawn call;
  // the trailing null entry ends the list.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : launch.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The new version opens its own sockets and files; it inherits none of ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // It starts with the default signal handling and an empty mask, as from a launcher.
  sigset_t defaults;
  sigemptyset(&defaults);
  // SIGPIPE goes back to its default action in the child even if this process ignores it.
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  (void)posix_spawn(&child, argv.front(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  // Flushes every stdio stream, because _Exit below does not.
  std::fflush(nullptr);
  // Other threads may still run; no destructor of ours may race them.
  std::_Exit(0);
}

void restart_app(platform::App& app) {
  auto state = app.state<UpdateState>();
  // Without registered UpdateState, the launch is read from this process now.
  const LaunchRecord launch = state ? state->launch : LaunchRecord::of_this_process();
  // restart_requested is set before the exit is requested, so the exit work sees it. If
  // request_exit refuses, the flag stays set and this thread relaunches below.
  if (!app.is_main_thread() && state) {
    state->restart_requested = true;
    if (app.backend().request_exit(kRestartExitCode)) {
      // The main thread ends the loop, runs the exit work and starts the new
      // version; this task never goes on.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
  }
  relaunch_and_exit(launch);
}

}  // namespace orvel::updates
