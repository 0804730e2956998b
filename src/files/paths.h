#pragma once
// Where the program keeps its files: the system's own places for a user's
// settings, data and caches, and for what starts at login.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvel::files {

// HOME when it is set and not empty, else the home folder of the account record.
std::optional<std::filesystem::path> home_folder();

// The user's XDG base folders: the variable (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME) when it holds an absolute path, else ".config",
// ".local/share" or ".cache" in the home folder. The rules call a relative
// value invalid, to be ignored.
std::optional<std::filesystem::path> config_home();
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> cache_home();

// The system's settings folders, most important first: the absolute paths
// among XDG_CONFIG_DIRS, or /etc/xdg when it names none.
std::vector<std::filesystem::path> config_dirs();

// The macOS data folder: the home folder, "Library/Application Support", the
// bundle identifier.
std::optional<std::filesystem::path> library_data_folder(std::string_view identifier);
// The XDG data folder: the settings folder joined with the bundle identifier.
std::optional<std::filesystem::path> config_data_folder(std::string_view identifier);

// The data folder of this system: the macOS one on macOS, the XDG one elsewhere.
std::optional<std::filesystem::path> data_folder(std::string_view identifier);
// Where earlier builds for this system kept the data files, when that differs
// from `data_folder`: the macOS folder on Linux; nothing on macOS.
std::optional<std::filesystem::path> earlier_data_folder(std::string_view identifier);

// How this system starts a user's programs at login: a launch agent on macOS,
// an entry in the XDG autostart folder elsewhere.
enum class LoginStartForm { LaunchAgent, AutostartEntry };
LoginStartForm login_start_form();

// The user's XDG autostart folder: "autostart" in the settings folder.
std::optional<std::filesystem::path> autostart_folder();
// The system's autostart folders, most important first: "autostart" in each
// of `config_dirs`.
std::vector<std::filesystem::path> system_autostart_folders();

}  // namespace orvel::files
