/*
 * Checks the top folder of an unpacked release before it may become the bundle: a real folder that
 * group and others cannot write, fully usable by its owner, holding a real "Contents" folder.
 */
#include "updates/bundle_shape.h"

#include <sys/stat.h>

#include <cstdio>

namespace orvel::updates {

Result<void> check_bundle_shape(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat rather than stat, so a link to a folder fails here too.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("the unpacked release is not a folder");
  char mode[8];
  // Only the permission bits, padded to four octal digits: 02775 gives "2775", 0755 gives "0755".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail(std::string("the release's bundle folder may be changed by other users (mode ") + mode + ")");
  }
  // Without them the owner could neither run the program nor replace it at the next update.
  if ((info.st_mode & S_IRWXU) != S_IRWXU) {
    return fail(std::string("the release's bundle folder does not give its owner full rights (mode ") + mode + ")");
  }
  struct stat contents {};
  if (::lstat((folder / "Contents").c_str(), &contents) != 0 || !S_ISDIR(contents.st_mode)) {
    return fail("the release's bundle holds no Contents folder");
  }
  return {};
}

}  // namespace orvel::updates
