#include "autostart/launch_agent.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace orvel::autostart {
namespace {

Result<void> error_with(std::string what, const std::error_code& ec) {
  return fail(std::move(what) + ": " + ec.message());
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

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
    : name_(std::move(name)), program_(std::move(program)), home_(std::move(home)) {}

std::optional<std::filesystem::path> LaunchAgent::plist_path() const {
  if (!home_) return std::nullopt;
  return *home_ / "Library" / "LaunchAgents" / (name_ + ".plist");
}

Result<bool> LaunchAgent::is_enabled() const {
  auto path = plist_path();
  if (!path) return fail("no home folder");
  return entry_exists(*path);
}

Result<void> LaunchAgent::enable() const {
  auto path = plist_path();
  if (!path) return fail("no home folder");
  struct stat metadata {};
  if (::stat(program_.c_str(), &metadata) != 0) {
    return error_with("the program " + program_.string() + " cannot be found", {errno, std::system_category()});
  }
  if (!program_.string().starts_with('/')) return fail("the program path " + program_.string() + " is not absolute");

  // Only LaunchAgents itself is made: a missing Library means an unusual home
  // that we should not build up on our own.
  auto folder = path->parent_path();
  std::error_code ec;
  if (!entry_exists(folder)) {
    std::filesystem::create_directory(folder, ec);
    if (ec) return error_with("cannot create " + folder.string(), ec);
  }

  std::ofstream file(*path, std::ios::binary | std::ios::trunc);
  if (!file) return fail("cannot open " + path->string() + " for writing");
  file << launch_agent_plist(name_, {program_.string()});
  file.close();
  if (!file) return fail("cannot write " + path->string());
  return {};
}

Result<void> LaunchAgent::disable() const {
  auto path = plist_path();
  if (!path) return fail("no home folder");
  if (!entry_exists(*path)) return {};
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec) return error_with("cannot remove " + path->string(), ec);
  return {};
}

}  // namespace orvel::autostart
