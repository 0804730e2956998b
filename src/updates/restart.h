#pragma once
// Ending the program and starting the installed version in its place.
#include <filesystem>

#include "updates/update_state.h"

namespace orvel::platform {
class App;
}

namespace orvel::updates {

// The exit code that marks a restart while the event loop ends; it is never
// the process's exit status.
inline constexpr int kRestartExitCode = 2147483647;

// The executable to start after an update: when `recorded` lies in a
// "Contents/MacOS" folder and Contents/Info.plist names a CFBundleExecutable,
// that executable in the same folder (its name may have changed); otherwise
// `recorded` itself.
std::filesystem::path restart_executable(const std::filesystem::path& recorded);

// Starts the new process with the recorded arguments (a failure to start it
// is ignored) and ends this one with status 0.
[[noreturn]] void relaunch_and_exit(const LaunchRecord& launch);

// From a worker thread: marks the restart and ends the event loop, whose exit
// work (the updater facility last) starts the new process; the caller then
// waits for the end. On the main thread, or when the loop no longer takes
// requests, the new process is started at once.
[[noreturn]] void restart_app(platform::App& app);

}  // namespace orvel::updates
