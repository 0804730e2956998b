#pragma once
// What a login makes of the XDG autostart entries of one name. The rules: the
// user's folder comes first, then the system's folders in their order; of the
// entries of one name only the first counts, and one that says Hidden=true
// starts nothing, so a user turns a system entry off with a hidden one.
#include <filesystem>
#include <string_view>
#include <vector>

namespace orvel::autostart {

enum class EntryState {
  Absent,  // no desktop entry: nothing there, a folder, a FIFO, a file that does not read as one
  Starts,
  Hidden,
};

// What the file at `file` is to a login runner.
EntryState entry_state(const std::filesystem::path& file);

// The state of the first entry named `file_name` in `folders`, most important
// first; Absent when none holds one.
EntryState login_state(const std::vector<std::filesystem::path>& folders, std::string_view file_name);

}  // namespace orvel::autostart
