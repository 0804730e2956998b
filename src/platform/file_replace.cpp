#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace orvel::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, for the error that some file systems report only here.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

Unexpected<Error> failure(const std::string& what, int error) { return fail(what + ": " + std::strerror(error)); }

// A hidden name that no reader of the folder takes for the file itself (the
// login runners, for one, read only names ending in ".desktop").
std::string temporary_name(const std::string& name) {
  std::random_device random;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
  return "." + name + "." + suffix + ".tmp";
}

Result<void> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failure("cannot write", errno);
    if (written == 0) return failure("cannot write", ENOSPC);
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail("not a file path: " + path.string());
  const std::filesystem::path folder_path = path.has_parent_path() ? path.parent_path() : ".";
  Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return failure("cannot open " + folder_path.string(), errno);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(name);
    fd = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failure("cannot create a file in " + folder_path.string(), errno);
  Descriptor file(fd);

  auto saved = [&]() -> Result<void> {
    if (auto written = write_all(file.get(), contents); !written) return written;
    if (::fsync(file.get()) != 0) return failure("cannot flush", errno);
    if (file.close() != 0) return failure("cannot write", errno);
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
      return failure("cannot put it in place", errno);
    }
    return {};
  }();
  if (!saved) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return fail("cannot save " + path.string() + ": " + saved.error().message);
  }
  // The new name is in place; this makes it last through a power cut. A
  // failure here has nothing left to undo.
  (void)::fsync(folder.get());
  return {};
}

}  // namespace orvel::platform
