#pragma once
// Turning the destination the webview proposes into a file name that is safe
// in any folder, and the texts shown to the user for a path.
#include <filesystem>
#include <optional>
#include <string>

namespace orvel::downloads {

// The last component of `path` as text, each invalid UTF-8 sequence replaced by
// U+FFFD. None when the path has no such component: empty, the root alone, or
// ending in a step to the parent folder. Repeated and trailing slashes and "."
// steps do not count as components.
std::optional<std::string> final_component_text(const std::filesystem::path& path);

// The whole path as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string path_text_lossy(const std::filesystem::path& path);

// The proposed file name made safe: only what follows its last slash or
// backslash, without control characters and the characters " * : < > ? |,
// trimmed of white space and leading full stops, at most 180 characters
// (Unicode scalar values); "download" when nothing is left.
std::string clean_file_name(const std::filesystem::path& proposed);

}  // namespace orvel::downloads
