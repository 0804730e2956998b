/*
 * Builds the text of XDG autostart desktop entries and implements AutostartEntry on top of
 * LoginEntry's save and remove. autostart_entry_text checks that the path and display name are
 * UTF-8 and rejects program paths holding characters that some login runners cannot start. It then
 * joins the shared header with an Exec line that quotes the path. hidden_entry_text writes the
 * same header with Hidden=true instead. is_enabled and disable ask login_state about the user's
 * folder and then the system folders, so a system entry of the same name is weighed too.
 */
#include "autostart/autostart_entry.h"

#include "autostart/entry_state.h"
#include "common/utf8.h"
#include "files/create_folders.h"

namespace orvel::autostart {
namespace {

// True means the path is refused: bytes below 0x20 and 0x7F are control characters, and the rest
// are the characters named in autostart_entry_text's error. Bytes from 0x80 up pass, so non-ASCII
// UTF-8 paths are kept.
bool no_runner_starts(std::string_view path) {
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%' || c == '"' || c == '`' || c == '$' || c == '\\') return true;
  }
  return false;
}

Unexpected<Error> not_utf8(std::string_view what) {
  return fail("a desktop entry cannot name " + std::string(what) + ": it is not UTF-8");
}

std::string header(std::string_view display_name) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + desktop_entry_string(display_name) + "\n";
}

}  // namespace

// Only a space at index 0 is escaped; later spaces are copied. For example, " a<tab>b" becomes
// \sa\tb, with the backslashes written out.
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

// The checks run in order (path UTF-8, name UTF-8, forbidden bytes) and the first failure is
// returned.
Result<std::string> autostart_entry_text(std::string_view display_name, const std::filesystem::path& program) {
  const std::string& path = program.native();
  if (!is_valid_utf8(path)) return not_utf8(path);
  if (!is_valid_utf8(display_name)) return not_utf8(display_name);
  if (no_runner_starts(path)) {
    return fail("a desktop entry cannot start " + path + ": not every login runner can start a program whose path "
                "holds a control character, '%', '\"', '`', '$' or '\\'");
  }
  // In double quotes, a path without those needs no escape for any reader.
  return header(display_name) + "Exec=\"" + path + "\"\n";
}

Result<std::string> hidden_entry_text(std::string_view display_name) {
  if (!is_valid_utf8(display_name)) return not_utf8(display_name);
  return header(display_name) + "Hidden=true\n";
}

AutostartEntry::AutostartEntry(std::string name, std::string display_name, std::filesystem::path program,
                               std::optional<std::filesystem::path> folder,
                               std::vector<std::filesystem::path> system_folders)
    : LoginEntry(std::move(program)),
      name_(std::move(name)),
      display_name_(std::move(display_name)),
      folder_(std::move(folder)),
      system_folders_(std::move(system_folders)) {}

std::optional<std::filesystem::path> AutostartEntry::path() const {
  if (!folder_) return std::nullopt;
  return *folder_ / file_name();
}

// This replaces LoginEntry's stat check: the user's folder is searched first, so a user entry,
// hidden or not, outranks every system entry. It fails only when folder_ is missing.
Result<bool> AutostartEntry::is_enabled() const {
  if (!folder_) return fail("no home folder");
  std::vector<std::filesystem::path> folders{*folder_};
  folders.insert(folders.end(), system_folders_.begin(), system_folders_.end());
  return login_state(folders, file_name()) == EntryState::Starts;
}

Result<void> AutostartEntry::disable() const {
  // When no system entry would start the program (none, or the first is hidden), deleting the
  // user's file is enough. Otherwise a Hidden=true entry is saved at the user's path to mask the
  // system one.
  if (login_state(system_folders_, file_name()) != EntryState::Starts) return remove();
  auto hidden = hidden_entry_text(display_name_);
  // The error is rewrapped because hidden is a Result<std::string> and this returns Result<void>.
  if (!hidden) return Unexpected<Error>{hidden.error()};
  return save(*hidden);
}

// The XDG rules create a missing folder under the settings folder for the
// user alone.
Result<void> AutostartEntry::make_folder(const std::filesystem::path& folder) const {
  return files::create_folders(folder, 0700);
}

Result<std::string> AutostartEntry::text() const { return autostart_entry_text(display_name_, program()); }

}  // namespace orvel::autostart
