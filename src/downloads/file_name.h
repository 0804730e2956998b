#pragma once
// Turning the destination the webview proposes into a file name that is safe
// in any folder, and the texts shown to the user for a path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// A file system holds at most 255 bytes per name (APFS, ext4 and most others),
// and 180 characters can be far more. `name` is cut at a character boundary,
// keeping its extension, so that it still fits with the longest number the
// free-name search may add (" (9999)" or the process id) and the
// `partial_suffix_bytes` the webview appends while it saves.
std::string fit_file_name(std::string name, std::size_t partial_suffix_bytes);

// `name` split before its last full stop, unless that is its first character:
// {"archive.tar", ".gz"}, {".profile", ""}, {"name", "."}.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name);

}  // namespace orvel::downloads
