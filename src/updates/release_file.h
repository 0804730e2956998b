#pragma once
// The downloaded release on disk, written as it arrives, so that memory does
// not grow with the size of a release.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace orvel::updates {

class ReleaseFile {
 public:
  // A new file at `path`, open for reading and writing; an existing one is refused.
  static Result<ReleaseFile> create(const std::filesystem::path& path);
  ReleaseFile(ReleaseFile&& other) noexcept;
  ReleaseFile& operator=(ReleaseFile&&) = delete;
  ~ReleaseFile();

  int fd() const { return fd_; }
  // Appends all of `piece`; a full disk or any other failed write fails.
  Result<void> append(std::string_view piece);

 private:
  explicit ReleaseFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace orvel::updates
