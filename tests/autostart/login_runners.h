#pragma once
// Real programs that read autostart entries, run from the tests: the
// desktop-entry checker, GLib's launcher and openbox's login runner.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace orvel::testing {

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs `argv` with the extra environment `env` ("NAME=value"), standard output
// and error collected.
inline Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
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

// Openbox's runner of the XDG autostart entries, wherever this system's
// architecture keeps it.
inline std::optional<std::filesystem::path> openbox_login_runner() {
  std::vector<std::filesystem::path> candidates{"/usr/libexec/openbox-xdg-autostart"};
  std::error_code ignored;
  for (const auto& folder : std::filesystem::directory_iterator("/usr/lib", ignored)) {
    candidates.push_back(folder.path() / "openbox-xdg-autostart");
  }
  for (const auto& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// What the runner's list says a login does with the entry file `file_name`:
// true when it would start it, false when it lists it but would not, nothing
// when it lists no entry of that name. The list gives each entry as a line
// "[*] <name>" (started) or "[ ] <name>", then its lines, "File: <path>" among them.
inline std::optional<bool> openbox_would_start(const std::string& listing, const std::string& file_name) {
  std::istringstream lines(listing);
  std::optional<bool> marked;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[*] ") || line.starts_with("[ ] ")) {
      marked = line[1] == '*';
    } else if (const auto at = line.find("File: "); marked && at != std::string::npos &&
                                                   std::filesystem::path(line.substr(at + 6)).filename() == file_name) {
      return marked;
    }
  }
  return std::nullopt;
}

}  // namespace orvel::testing
