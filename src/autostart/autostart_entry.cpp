#include "autostart/autostart_entry.h"

#include "common/utf8.h"
#include "files/create_folders.h"

namespace orvel::autostart {

std::string desktop_entry_string(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      // Space at the start of a value would be dropped as white space around the "=".
      case ' ': escaped += i == 0 ? "\\s" : " "; break;
      default: escaped += value[i];
    }
  }
  return escaped;
}

std::string exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\': quoted += '\\'; quoted += c; break;
      case '%': quoted += "%%"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

Result<std::string> autostart_entry_text(std::string_view display_name, const std::filesystem::path& program) {
  const std::string& path = program.native();
  if (!is_valid_utf8(path) || !is_valid_utf8(display_name)) {
    return Unexpected<Error>{Error{"a desktop entry cannot name " + path + ": it is not UTF-8"}};
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + desktop_entry_string(display_name) + "\n"
         "Exec=" + desktop_entry_string(exec_argument(path)) + "\n";
}

AutostartEntry::AutostartEntry(std::string name, std::string display_name, std::filesystem::path program,
                               std::optional<std::filesystem::path> folder)
    : LoginEntry(std::move(program)),
      name_(std::move(name)),
      display_name_(std::move(display_name)),
      folder_(std::move(folder)) {}

std::optional<std::filesystem::path> AutostartEntry::path() const {
  if (!folder_) return std::nullopt;
  return *folder_ / (name_ + ".desktop");
}

// The XDG rules create a missing folder under the settings folder for the
// user alone.
Result<void> AutostartEntry::make_folder(const std::filesystem::path& folder) const {
  return files::create_folders(folder, 0700);
}

Result<std::string> AutostartEntry::text() const { return autostart_entry_text(display_name_, program()); }

}  // namespace orvel::autostart
