#pragma once
// An XDG autostart entry, the form Linux desktops read at login: a desktop
// entry named after the bundle identifier in the user's autostart folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "autostart/login_entry.h"
#include "common/result.h"

namespace orvel::autostart {

// A value of type string in a desktop entry: backslash, line feed, tab and
// carriage return escaped, and a leading space as "\s".
std::string desktop_entry_string(std::string_view value);

// One argument of the Exec key as the Desktop Entry rules quote it: in double
// quotes, with '"', '`', '$' and '\' preceded by a backslash and '%' doubled.
// (The whole key is then escaped as a string, which doubles each backslash.)
std::string exec_argument(std::string_view argument);

// The entry's text: the group header, then Type, Name and Exec, each line
// ending in a line feed. Fails for text a desktop entry cannot hold (it must
// be UTF-8).
Result<std::string> autostart_entry_text(std::string_view display_name, const std::filesystem::path& program);

class AutostartEntry final : public LoginEntry {
 public:
  // `folder` is the autostart folder, empty when no home folder could be found.
  AutostartEntry(std::string name, std::string display_name, std::filesystem::path program,
                 std::optional<std::filesystem::path> folder);

  // <folder>/<name>.desktop
  std::optional<std::filesystem::path> path() const override;

 private:
  Result<void> make_folder(const std::filesystem::path& folder) const override;
  Result<std::string> text() const override;

  std::string name_;
  std::string display_name_;
  std::optional<std::filesystem::path> folder_;
};

}  // namespace orvel::autostart
