#pragma once
// A stand-in for the system launcher: a small script that records, per run, its
// arguments and where its standard streams lead, one file per run.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvel::testing {

class LauncherScript {
 public:
  LauncherScript() {
    char pattern[] = "/tmp/orvel-launcher-XXXXXX";
    folder_ = mkdtemp(pattern);
    script_ = folder_ / "launcher";
    std::ofstream out(script_);
    // Each run writes a temporary file and renames it, so a reader never sees half a record.
    out << "#!/bin/sh\n"
           "record=\"" << (folder_ / "runs").string() << "/run-$$\"\n"
           // Where the streams lead as the launcher was started, before the record takes stdout.
           "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
           "{\n"
           "  for arg in \"$@\"; do printf 'arg %s\\n' \"$arg\"; done\n"
           "  printf 'stdin %s\\nstdout %s\\nstderr %s\\n' \"$in\" \"$out\" \"$err\"\n"
           "  for fd in $(cat \"" << (folder_ / "watched").string() << "\" 2>/dev/null); do [ -e /proc/$$/fd/$fd ] && printf 'inherited %s\\n' \"$fd\"; done\n"
           "} > \"$record.tmp\"\n"
           "mv \"$record.tmp\" \"$record\"\n"
           "exit 3\n";
    out.close();
    std::filesystem::create_directory(folder_ / "runs");
    chmod(script_.c_str(), 0755);
  }
  ~LauncherScript() { std::filesystem::remove_all(folder_); }
  LauncherScript(const LauncherScript&) = delete;
  LauncherScript& operator=(const LauncherScript&) = delete;

  const std::filesystem::path& path() const { return script_; }

  // File descriptors the script reports when it finds them open in itself.
  void watch_fds(const std::vector<int>& fds) const {
    std::ofstream out(folder_ / "watched");
    for (int fd : fds) out << fd << ' ';
  }

  // The records of finished runs, each as its lines.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "runs")) {
      if (entry.path().extension() == ".tmp") continue;
      std::ifstream in(entry.path());
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      all.push_back(std::move(lines));
    }
    return all;
  }

  // Waits (up to ten seconds) until at least `count` runs have finished.
  std::vector<std::vector<std::string>> wait_for_runs(std::size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto all = runs();
      if (all.size() >= count || std::chrono::steady_clock::now() > deadline) return all;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path script_;
};

}  // namespace orvel::testing
