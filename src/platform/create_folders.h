#pragma once
// Making a folder the program writes into, with whatever is missing above it.
#include <sys/types.h>

#include <filesystem>

#include "common/result.h"

namespace orvel::platform {

// Creates `folder` and each missing folder above it, every one with `mode` as
// reduced by the file-creation mask. Folders that exist, directly or through a
// link the user made, are used as they are; anything else in the way fails.
Result<void> create_folders(const std::filesystem::path& folder, mode_t mode);

}  // namespace orvel::platform
