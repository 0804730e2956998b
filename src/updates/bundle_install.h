#pragma once
// Replacing the installed application bundle with an unpacked release.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updates/update_state.h"

namespace orvel::updates {

// Unpacks `archive` into a temporary folder and puts it in place of `bundle`,
// keeping the old bundle aside until the new one is in place and moving it
// back when placing fails. Where the user may not move the bundle, the swap
// runs through `options.elevation_command`; when that is missing or refused,
// the installation fails and the bundle stays as it was.
//
// Only a folder named "*.app" is replaced: the bundle path is derived from
// where the executable lies, and anything else (a shared folder of programs,
// a build tree) must never be swapped for a release.
Result<void> install_release(std::string_view archive, const std::filesystem::path& bundle,
                             const InstallerOptions& options);

// The administrator's part of `install_release`: under elevated rights, gives
// `unpacked` the owner of `bundle`, moves `bundle` to `aside`, `unpacked` to
// `bundle` and removes `aside`; when the second move fails, the old bundle
// goes back. `aside` must not exist.
Result<void> replace_with_elevation(const std::filesystem::path& bundle, const std::filesystem::path& unpacked,
                                    const std::filesystem::path& aside,
                                    const std::vector<std::string>& elevation_command);

}  // namespace orvel::updates
