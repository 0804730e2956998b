/*
 * Makes a folder path one part at a time from its first part down, creating each part that is not
 * yet a folder.
 */
#include "platform/create_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace orvel::platform {
namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat metadata {};
  return ::stat(path.c_str(), &metadata) == 0 && S_ISDIR(metadata.st_mode);
}

}  // namespace

Result<void> create_folders(const std::filesystem::path& folder, mode_t mode) {
  std::filesystem::path reached;
  for (const auto& part : folder) {
    reached /= part;
    if (is_folder(reached)) continue;
    // Another process may make the same folder at the same moment.
    if (::mkdir(reached.c_str(), mode) == 0) continue;
    const int error = errno;
    // A lost race leaves a folder there, which is fine.
    if (error == EEXIST && is_folder(reached)) continue;
    // EEXIST with no folder in place means a file or other entry blocks the path, so it is
    // reported as ENOTDIR.
    return fail("cannot create " + reached.string() + ": " + std::strerror(error == EEXIST ? ENOTDIR : error));
  }
  return {};
}

}  // namespace orvel::platform
