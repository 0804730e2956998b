#pragma once
// Reading one of the small files the program keeps (its settings, the
// window's placement, a login entry) whatever the user or the disk left at
// its path.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orvel::files {

// Such a file is a few hundred bytes; anything larger is not one of ours.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

// The whole of the regular file at `path` (a link is followed), or nothing
// when there is none, it cannot be read, or it holds more than `limit` bytes.
// Never waits: a FIFO, a device or a socket there is no file.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit = kSmallFileLimit);

}  // namespace orvel::files
