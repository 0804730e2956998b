/*
 * Records how this process was started on Linux. The executable path is read from /proc/self/exe.
 * The arguments come from /proc/self/cmdline, whose NUL-separated entries begin with the program
 * name, which is skipped.
 */
#include <fstream>
#include <iterator>

#include "updates/update_state.h"

namespace orvel::updates {

LaunchRecord LaunchRecord::of_this_process() {
  LaunchRecord record;
  std::error_code error;
  // An unreadable link leaves executable empty without failing.
  record.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  bool program_name = true;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (!program_name) record.arguments.emplace_back(text.substr(start, end - start));
    program_name = false;
    start = end + 1;
  }
  return record;
}

}  // namespace orvel::updates
