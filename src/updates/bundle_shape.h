#pragma once
// What an unpacked release must look like before it may take the bundle's place.
#include <filesystem>

#include "common/result.h"

namespace orvel::updates {

// `folder` becomes the bundle: it must be a real folder (no link) on which
// its owner has every right and neither the group nor others may write,
// holding a real folder "Contents".
Result<void> check_bundle_shape(const std::filesystem::path& folder);

}  // namespace orvel::updates
