/*
 * Finds the user's and the system's folders from environment variables, falling back to folders
 * under the home folder, which itself comes from HOME or the account record. The platform is
 * chosen at compile time: data_folder, earlier_data_folder and login_start_form each pick one
 * branch. On Linux, earlier_data_folder names the macOS-style folder so that carry_over can find
 * files kept there.
 */
#include "files/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvel::files {
namespace {

// The value of `variable` when it is an absolute path.
std::optional<std::filesystem::path> absolute_variable(const char* variable) {
  const char* value = std::getenv(variable);
  // An empty or relative value, such as "config", gives nothing, and user_folder then falls back
  // to the home folder.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> user_folder(const char* variable, const char* in_home) {
  if (auto folder = absolute_variable(variable)) return folder;
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / in_home;
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no size, and 16384 bytes is used then; a record that
  // does not fit makes getpwuid_r fail, which yields nothing here.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd record{};
  passwd* found = nullptr;
  // found stays null when the account has no record.
  if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> config_home() { return user_folder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> data_home() { return user_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> cache_home() { return user_folder("XDG_CACHE_HOME", ".cache"); }

std::vector<std::filesystem::path> config_dirs() {
  std::vector<std::filesystem::path> folders;
  if (const char* value = std::getenv("XDG_CONFIG_DIRS")) {
    std::string_view rest(value);
    // For "/a::rel:/b" the entries are "/a", "", "rel" and "/b", and only "/a" and "/b" are kept;
    // a trailing colon ends the loop without an empty entry.
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (entry.starts_with('/')) folders.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // Also taken when the variable is set but names no absolute path.
  if (folders.empty()) folders.emplace_back("/etc/xdg");
  return folders;
}

std::optional<std::filesystem::path> library_data_folder(std::string_view identifier) {
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / "Library" / "Application Support" / std::string(identifier);
}

std::optional<std::filesystem::path> config_data_folder(std::string_view identifier) {
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / std::string(identifier);
}

std::optional<std::filesystem::path> data_folder(std::string_view identifier) {
#ifdef __APPLE__
  return library_data_folder(identifier);
#else
  return config_data_folder(identifier);
#endif
}

std::optional<std::filesystem::path> earlier_data_folder(std::string_view identifier) {
#ifdef __APPLE__
  (void)identifier;
  return std::nullopt;
#else
  return library_data_folder(identifier);
#endif
}

LoginStartForm login_start_form() {
#ifdef __APPLE__
  return LoginStartForm::LaunchAgent;
#else
  return LoginStartForm::AutostartEntry;
#endif
}

std::optional<std::filesystem::path> autostart_folder() {
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / "autostart";
}

std::vector<std::filesystem::path> system_autostart_folders() {
  std::vector<std::filesystem::path> folders;
  // Keeps the order of config_dirs, so the first folder still ranks highest.
  for (const auto& config : config_dirs()) folders.push_back(config / "autostart");
  return folders;
}

}  // namespace orvel::files
