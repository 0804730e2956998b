#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvel::platform {

// HOME when it is set and not empty, else the home folder of the account record.
std::optional<std::filesystem::path> home_folder();

// The data folder: the home folder, "Library/Application Support", the bundle identifier.
std::optional<std::filesystem::path> data_folder(std::string_view identifier);

}  // namespace orvel::platform
