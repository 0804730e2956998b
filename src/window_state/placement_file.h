#pragma once
// The placement file: the whole table as one pretty-printed JSON object.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "window_state/window_placement.h"

namespace orvel::window_state {

inline constexpr std::string_view kPlacementFileName = ".window-state.json";

// The table a file's text holds, or nothing when any part of it is unusable:
// a record must carry each of its ten keys once with a value of its type.
std::optional<PlacementTable> parse_placement_table(std::string_view text);

// Two-space indentation, record keys in field order, "{}" for an empty table,
// no line feed after the last brace.
std::string placement_table_text(const PlacementTable& table);

// An empty table when the folder is unknown or its file is missing, damaged,
// oversized or no regular file at all (a FIFO is not waited for).
PlacementTable read_placement_file(const std::optional<std::filesystem::path>& data_folder);

// Creates the folder with its parents, then replaces the file whole: a reader,
// or a process killed meanwhile, finds the old table or the new one.
Result<void> write_placement_file(const std::filesystem::path& data_folder, const PlacementTable& table);

}  // namespace orvel::window_state
