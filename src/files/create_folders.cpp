#include "files/create_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/system_failure.h"

namespace orvel::files {
namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat metadata {};
  return ::stat(path.c_str(), &metadata) == 0 && S_ISDIR(metadata.st_mode);
}

}  // namespace

Result<void> create_folders(const std::filesystem::path& folder, mode_t mode) {
  // "a/b/" names the folder "a/b".
  const std::filesystem::path last = folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
  std::filesystem::path reached;
  for (const auto& part : last) {
    reached /= part;
    if (is_folder(reached)) continue;
    // Another process may make the same folder at the same moment.
    if (::mkdir(reached.c_str(), reached == last ? mode : 0700) == 0) continue;
    const int error = errno;
    if (error == EEXIST && is_folder(reached)) continue;
    return system_failure("cannot create " + reached.string(), error == EEXIST ? ENOTDIR : error);
  }
  return {};
}

}  // namespace orvel::files
