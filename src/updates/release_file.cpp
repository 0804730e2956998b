/*
 * Owns the descriptor of a newly created release file, closing it once on destruction, and appends
 * pieces to it at its current offset.
 */
#include "updates/release_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/system_failure.h"

namespace orvel::updates {

Result<ReleaseFile> ReleaseFile::create(const std::filesystem::path& path) {
  // O_EXCL fails when the path exists and O_NOFOLLOW when it is a link, so only a fresh file with
  // mode 0600 is written.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return files::system_failure("cannot create " + path.string(), errno);
  return ReleaseFile(fd);
}

ReleaseFile::ReleaseFile(ReleaseFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReleaseFile::~ReleaseFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> ReleaseFile::append(std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t written = ::write(fd_, piece.data(), piece.size());
    if (written < 0 && errno == EINTR) continue;
    // Short writes continue with the rest; a write of zero bytes is reported as ENOSPC.
    if (written <= 0) return files::system_failure("cannot store the release", written < 0 ? errno : ENOSPC);
    piece.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace orvel::updates
