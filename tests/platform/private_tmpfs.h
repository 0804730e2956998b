#pragma once
// A tmpfs of one test's own: a disk that fills up, or one that is read-only
// even for root. The test process first moves into a mount namespace of its
// own, so that the mount is seen by nothing else and goes away with the
// process however it ends. Only root may mount; tests skip elsewhere.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace orvel::testing {

class PrivateTmpfs {
 public:
  // Mounts a tmpfs of `size` (for example "64k") at `at`, which is created;
  // nullptr when this process may not mount.
  static std::unique_ptr<PrivateTmpfs> mount(const std::filesystem::path& at, const std::string& size) {
    if (::geteuid() != 0) return nullptr;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return nullptr;
    }
    std::filesystem::create_directories(at);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("orvel-test-tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return nullptr;
    return std::unique_ptr<PrivateTmpfs>(new PrivateTmpfs(at));
  }
  ~PrivateTmpfs() { ::umount2(at_.c_str(), MNT_DETACH); }
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

  const std::filesystem::path& path() const { return at_; }

  // Takes every free block with one file.
  void fill() const {
    std::ofstream filler(at_ / ".filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }

  // From now on nothing on it can be written or removed, by root neither.
  bool make_read_only() const { return remount(MS_RDONLY); }
  bool make_writable() const { return remount(0); }

 private:
  explicit PrivateTmpfs(std::filesystem::path at) : at_(std::move(at)) {}
  bool remount(unsigned long flags) const {
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | flags, nullptr) == 0;
  }
  std::filesystem::path at_;
};

}  // namespace orvel::testing
