#pragma once
// Making a folder the program writes into, with whatever is missing above it.
#include <sys/types.h>

#include <filesystem>

#include "common/result.h"

namespace orvel::files {

// Creates `folder` with `mode` and each missing folder above it for the user
// alone (0700), as the XDG rules ask of the folders they name; both as reduced
// by the file-creation mask. Folders that exist, directly or through a link
// the user made, are used as they are; anything else in the way fails.
Result<void> create_folders(const std::filesystem::path& folder, mode_t mode);

}  // namespace orvel::files
