/*
 * Reads a whole regular file into memory, refusing anything else and anything larger than `limit`.
 */
#include "files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/descriptor.h"

namespace orvel::files {

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::nullopt;
  struct stat metadata {};
  if (::fstat(file.get(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return std::nullopt;

  std::string contents;
  // A negative st_size counts as 0; the size is only a hint, since the loop reads until end of
  // file.
  contents.reserve(std::min(static_cast<std::size_t>(std::max<off_t>(metadata.st_size, 0)), limit) + 1);
  char buffer[16384];
  // A file of exactly `limit` bytes ends with a read of 0 and is returned. One more byte lifts the
  // size past `limit`, which ends the loop and gives nothing.
  while (contents.size() <= limit) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

}  // namespace orvel::files
