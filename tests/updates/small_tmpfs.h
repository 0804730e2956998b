#pragma once
// A small tmpfs for one test: a disk that fills up, or a volume of its own.
// Only root may mount; tests that need one skip elsewhere.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace orvel::testing {

class SmallTmpfs {
 public:
  // Mounts a tmpfs of `size` (for example "4m") at `at`, which is created;
  // nullptr when this process may not mount.
  static std::unique_ptr<SmallTmpfs> mount(const std::filesystem::path& at, const std::string& size) {
    if (::geteuid() != 0) return nullptr;
    std::filesystem::create_directories(at);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("orvel-test-tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return nullptr;
    return std::unique_ptr<SmallTmpfs>(new SmallTmpfs(at));
  }
  ~SmallTmpfs() { ::umount2(at_.c_str(), MNT_DETACH); }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  const std::filesystem::path& path() const { return at_; }

 private:
  explicit SmallTmpfs(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

}  // namespace orvel::testing
