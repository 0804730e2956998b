#include "updates/bundle_shape.h"

#include <sys/stat.h>

#include <cstdio>

namespace orvel::updates {

Result<void> check_bundle_shape(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("the unpacked release is not a folder");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return fail(std::string("the release's bundle folder may be changed by other users (mode ") + mode + ")");
  }
  if ((info.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR)) {
    return fail("the release's bundle folder cannot be read by its owner");
  }
  struct stat contents {};
  if (::lstat((folder / "Contents").c_str(), &contents) != 0 || !S_ISDIR(contents.st_mode)) {
    return fail("the release's bundle holds no Contents folder");
  }
  return {};
}

}  // namespace orvel::updates
