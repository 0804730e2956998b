#pragma once
// Replacing the installed application bundle with an unpacked release.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "updates/install_folders.h"
#include "updates/update_state.h"

namespace orvel::updates {

// One installation over a bundle. Its temporary folders lie on the bundle's
// volume where possible and go when it ends, unless they hold the only copy
// of the previous bundle.
//
// Only a folder named "*.app" is replaced: the bundle path is derived from
// where the executable lies, and anything else (a shared folder of programs,
// a build tree) must never be swapped for a release.
class Installation {
 public:
  // Fails when the bundle is no "*.app" folder or the folders cannot be made.
  static Result<Installation> begin(const InstallTarget& target, const InstallerOptions& options);

  // A folder of this installation for the release while it is fetched and
  // checked; it goes with the installation.
  const std::filesystem::path& scratch_folder() const { return holding_.path(); }

  // Unpacks the release that `archive_fd` reads, checks that it is a bundle
  // and puts it in place of the old one: in one step where the file system
  // can exchange two folders, otherwise by moving the old bundle aside first
  // and back when placing fails. Where the user may not move the bundle, the
  // swap runs through `options.elevation_command`; when that is missing or
  // refused, the installation fails and the bundle stays as it was.
  Result<void> complete(int archive_fd);

 private:
  Installation(InstallTarget target, InstallerOptions options, TemporaryFolder holding, TemporaryFolder unpacked)
      : target_(std::move(target)),
        options_(std::move(options)),
        holding_(std::move(holding)),
        unpacked_(std::move(unpacked)) {}
  Result<void> swap_in();
  // Where the system cannot exchange the two folders: the old bundle was
  // moved to `previous`; the new one follows it into place.
  Result<void> place_after_moving_aside(const std::filesystem::path& previous);

  InstallTarget target_;
  InstallerOptions options_;
  TemporaryFolder holding_;
  TemporaryFolder unpacked_;
};

// Begins an installation and completes it with the release `archive_fd` reads.
Result<void> install_release(int archive_fd, const InstallTarget& target, const InstallerOptions& options);

// The administrator's part of an installation: under elevated rights, gives
// `unpacked` the owner of `bundle`, moves `bundle` to `aside`, `unpacked` to
// `bundle` and removes `aside`; when the second move fails, the old bundle
// goes back. `aside` must not exist.
Result<void> replace_with_elevation(const std::filesystem::path& bundle, const std::filesystem::path& unpacked,
                                    const std::filesystem::path& aside,
                                    const std::vector<std::string>& elevation_command);

}  // namespace orvel::updates
