#pragma once
// A per-user launch agent, the macOS form: the property list in
// ~/Library/LaunchAgents that starts the program at login.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autostart/login_entry.h"
#include "common/result.h"

namespace orvel::autostart {

// Character data for XML: "&", "<" and ">" as entities, everything else as is.
std::string xml_escape(std::string_view text);

// The property list's text: twelve lines joined by line feeds, none after the last.
std::string launch_agent_plist(std::string_view name, const std::vector<std::string>& program_arguments);

class LaunchAgent final : public LoginEntry {
 public:
  // `home` is empty when no home folder could be found; every operation then fails.
  LaunchAgent(std::string name, std::filesystem::path program, std::optional<std::filesystem::path> home);

  // <home>/Library/LaunchAgents/<name>.plist
  std::optional<std::filesystem::path> path() const override;
  std::optional<std::filesystem::path> plist_path() const { return path(); }

 private:
  Result<void> make_folder(const std::filesystem::path& folder) const override;
  Result<std::string> text() const override;

  std::string name_;
  std::optional<std::filesystem::path> home_;
};

}  // namespace orvel::autostart
