#include "updates/install_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;

bool same_device(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool may_write(const fs::path& folder) { return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

fs::path system_temporary_folder(const InstallerOptions& options) {
  if (!options.temporary_folder.empty()) return options.temporary_folder;
  std::error_code error;
  fs::path system = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : system;
}

std::string prefix_of(const InstallTarget& target) { return "orvel-update-" + target.identifier + "-"; }

}  // namespace

TemporaryRoot temporary_root(const InstallTarget& target, const InstallerOptions& options) {
  const fs::path system = system_temporary_folder(options);
  const fs::path parent = target.bundle.parent_path();
  if (same_device(system, parent) || !may_write(parent)) return {system, prefix_of(target)};
  return {parent, "." + prefix_of(target)};
}

void remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) return;
  // Folders stored without the owner's rights cannot be emptied: give them
  // back, walking without following links, and try again.
  std::vector<fs::path> pending{path};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (info.st_uid == ::geteuid() && (info.st_mode & S_IRWXU) != S_IRWXU) {
      ::chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU);
    }
    std::error_code listing;
    for (fs::directory_iterator it(folder, listing), end; !listing && it != end; it.increment(listing)) {
      pending.push_back(it->path());
    }
  }
  fs::remove_all(path, error);
}

Result<TemporaryFolder> TemporaryFolder::create(const TemporaryRoot& root, std::string_view kind) {
  std::string pattern = (root.folder / (root.prefix + std::string(kind) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot create a temporary folder in " + root.folder.string() + ": " + std::strerror(errno));
  }
  return TemporaryFolder(pattern);
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFolder::~TemporaryFolder() {
  if (!path_.empty()) remove_tree(path_);
}

void remove_leftover_installations(const InstallTarget& target, const InstallerOptions& options) {
  const std::string prefix = prefix_of(target);
  const std::pair<fs::path, std::string> places[] = {{system_temporary_folder(options), prefix},
                                                     {target.bundle.parent_path(), "." + prefix}};
  std::vector<fs::path> leftovers;
  for (const auto& [folder, start] : places) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (!it->path().filename().string().starts_with(start)) continue;
      struct stat info {};
      // Only real folders of this user: a link or another user's folder with
      // the same name is none of ours.
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
      leftovers.push_back(it->path());
    }
  }
  for (const fs::path& leftover : leftovers) remove_tree(leftover);
}

}  // namespace orvel::updates
