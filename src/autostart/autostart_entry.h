#pragma once
// An XDG autostart entry, the form Linux desktops read at login: a desktop
// entry named after the bundle identifier in the user's autostart folder,
// which also answers for an entry of that name in the system's folders.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autostart/login_entry.h"
#include "common/result.h"

namespace orvel::autostart {

// A value of type string in a desktop entry: backslash, line feed, tab and
// carriage return escaped, and a leading space as "\s".
std::string desktop_entry_string(std::string_view value);

// The entry's text: the group header, then Type, Name and Exec (the program
// path in double quotes), each line ending in a line feed. Fails for a program that not every login runner can
// start from it: a path that is not UTF-8, or holds a control character, '%',
// '"', '`', '$' or '\' (GLib cannot find a program whose path has a '%' in
// it, and the runners that hand the Exec line to a shell undo no escapes).
Result<std::string> autostart_entry_text(std::string_view display_name, const std::filesystem::path& program);

// An entry that starts nothing: with Hidden=true it also hides every entry of
// its name in the system's folders.
Result<std::string> hidden_entry_text(std::string_view display_name);

class AutostartEntry final : public LoginEntry {
 public:
  // `folder` is the user's autostart folder, empty when no home folder could
  // be found; `system_folders` the system's, most important first.
  AutostartEntry(std::string name, std::string display_name, std::filesystem::path program,
                 std::optional<std::filesystem::path> folder, std::vector<std::filesystem::path> system_folders = {});

  // <folder>/<name>.desktop
  std::optional<std::filesystem::path> path() const override;

  // On when the user's entry starts the program, or when the user has none
  // and the first system entry of the name does.
  Result<bool> is_enabled() const override;
  // Removes the user's entry, or, when a system entry would still start the
  // program, puts a hidden entry in its place.
  Result<void> disable() const override;

 private:
  Result<void> make_folder(const std::filesystem::path& folder) const override;
  Result<std::string> text() const override;
  std::string file_name() const { return name_ + ".desktop"; }

  std::string name_;
  std::string display_name_;
  std::optional<std::filesystem::path> folder_;
  std::vector<std::filesystem::path> system_folders_;
};

}  // namespace orvel::autostart
