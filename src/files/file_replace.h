#pragma once
// Saving a whole file so that a reader, and a process killed at any moment,
// finds either the old file or the new one, never a part of either.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace orvel::files {

// Writes `contents` to a new file beside `path` (created with `mode` as reduced
// by the file-creation mask), flushes it to disk and renames it over `path`.
// Whatever stood at `path` is replaced as a name, never written through: a
// symbolic link there is replaced, not followed; a folder there makes it fail
// and is left alone. On any failure the new file is removed and what stood at
// `path` stays as it was. New files that an earlier save killed before its
// rename left beside `path` are removed first.
Result<void> replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode);

}  // namespace orvel::files
