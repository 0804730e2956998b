/*
 * Produces the macOS launch agent property list and implements LaunchAgent. path places the plist
 * under home's Library/LaunchAgents, and text lists the canonical program as the only argument
 * with RunAtLoad true. make_folder creates just the last folder. Enabling, disabling and the
 * enabled check come from LoginEntry.
 */
#include "autostart/launch_agent.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/system_failure.h"

namespace orvel::autostart {

// Quotes are left as they are, which is enough here because every escaped value lands in element
// content, never in an attribute.
std::string xml_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string launch_agent_plist(std::string_view name, const std::vector<std::string>& program_arguments) {
  std::string arguments;
  // Every argument becomes its own string element, all on one line inside the array; for example,
  // {"/a&b"} gives <string>/a&amp;b</string>.
  for (const auto& argument : program_arguments) arguments += "<string>" + xml_escape(argument) + "</string>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "  <dict>\n"
         "  <key>Label</key>\n"
         "  <string>" + xml_escape(name) + "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>" + arguments + "</array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "  </dict>\n"
         "</plist>";
}

LaunchAgent::LaunchAgent(std::string name, std::filesystem::path program, std::optional<std::filesystem::path> home)
    : LoginEntry(std::move(program)), name_(std::move(name)), home_(std::move(home)) {}

std::optional<std::filesystem::path> LaunchAgent::path() const {
  if (!home_) return std::nullopt;
  return *home_ / "Library" / "LaunchAgents" / (name_ + ".plist");
}

// Only LaunchAgents itself is made: a missing Library means an unusual home
// that we should not build up on our own.
Result<void> LaunchAgent::make_folder(const std::filesystem::path& folder) const {
  // The 0777 mode is reduced by the process umask. With Library missing, mkdir fails with ENOENT
  // and that errno is reported.
  if (::mkdir(folder.c_str(), 0777) != 0) return files::system_failure("cannot create " + folder.string(), errno);
  return {};
}

// The program path is the single ProgramArguments entry, so launchd starts it with no extra
// arguments.
Result<std::string> LaunchAgent::text() const { return launch_agent_plist(name_, {program().string()}); }

}  // namespace orvel::autostart
