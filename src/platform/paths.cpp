/*
 * Resolves per-user folders: home_folder feeds config_home, and the data folders and the autostart
 * folder are built on those two, so each returns nullopt exactly when the folder beneath it cannot
 * be found. The data folder uses the Library layout on Apple and the config layout elsewhere,
 * where the Library layout is offered as the earlier location.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orvel::platform {

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  // sysconf answers -1 when the system sets no limit; 16384 bytes is used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd record{};
  passwd* found = nullptr;
  // A failed lookup, no record for the user id, or an empty home field gives nullopt; a buffer
  // that proves too small is not retried.
  if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> config_home() {
  // The rules call a relative path invalid, to be ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::filesystem::path(config);
  }
  auto home = home_folder();
  if (!home) return std::nullopt;
  // For example HOME=/home/a with no absolute XDG_CONFIG_HOME gives /home/a/.config.
  return *home / ".config";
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
  // Apple builds have no earlier location.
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

}  // namespace orvel::platform
