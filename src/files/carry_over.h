#pragma once
// Data files that an earlier build kept in another folder come along once.
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvel::files {

// Where to read the data file `name` from. When `folder` has no entry of that
// name and `earlier` has the file, the file is copied into `folder` (created
// as a data folder when missing) and `folder` is the answer; when that copy
// fails, `earlier` is, so that the user's settings still hold. `earlier` itself
// is never changed. Otherwise the answer is `folder`.
std::optional<std::filesystem::path> carry_over_file(const std::optional<std::filesystem::path>& earlier,
                                                     const std::optional<std::filesystem::path>& folder,
                                                     std::string_view name);

// The same for the data folder of the edition named by `identifier`.
std::optional<std::filesystem::path> data_folder_to_read(std::string_view identifier, std::string_view name);

}  // namespace orvel::files
