#include "updates/install_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "files/descriptor.h"
#include "files/system_failure.h"
#include "updates/tree_removal.h"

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

constexpr std::size_t kRandomEnd = 6;  // what mkdtemp puts in place of "XXXXXX"

// The kind of temporary folder `name` is: `start`, then a kind, "-" and the
// random end. An edition whose identifier extends this one's
// ("<identifier>-beta") has more between the two, and is none.
std::optional<std::string_view> temporary_folder_kind(std::string_view name, std::string_view start) {
  if (!name.starts_with(start)) return std::nullopt;
  name.remove_prefix(start.size());
  for (const std::string_view kind : {kHoldingFolder, kUnpackingFolder}) {
    if (name.size() != kind.size() + 1 + kRandomEnd || !name.starts_with(kind) || name[kind.size()] != '-') continue;
    const std::string_view random = name.substr(kind.size() + 1);
    if (std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      return kind;
    }
  }
  return std::nullopt;
}

// Whether the folder `name` in `folder` has a bundle's shape: a real
// "Contents" folder in it.
bool is_shaped_as_bundle(int folder, const char* name) {
  const files::Descriptor held(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat contents {};
  return held && ::fstatat(held.get(), "Contents", &contents, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(contents.st_mode);
}

// Where an installation stopped after moving the old bundle into the holding
// folder `leftover` and before the new one took its place, the bundle path
// is empty: the old bundle goes back there. False when what is held must
// stay, as it may be the only copy: when anything else is at the bundle path,
// or what is held is no bundle.
bool give_back_held_bundle(const fs::path& leftover, const fs::path& bundle) {
  const files::Descriptor folder(::open(leftover.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  const std::string held(kHeldBundle);
  if (!folder || ::fstatat(folder.get(), held.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
    return true;
  }
  if (::stat(bundle.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;  // a bundle is in place
  if (::lstat(bundle.c_str(), &info) == 0 || errno != ENOENT) return false;
  if (!is_shaped_as_bundle(folder.get(), held.c_str())) return false;
  return ::renameat(folder.get(), held.c_str(), AT_FDCWD, bundle.c_str()) == 0;
}

}  // namespace

TemporaryRoot temporary_root(const InstallTarget& target, const InstallerOptions& options) {
  const fs::path system = system_temporary_folder(options);
  const fs::path parent = target.bundle.parent_path();
  if (same_device(system, parent) || !may_write(parent)) return {system, prefix_of(target)};
  return {parent, "." + prefix_of(target)};
}

Result<TemporaryFolder> TemporaryFolder::create(const TemporaryRoot& root, std::string_view kind) {
  std::string pattern = (root.folder / (root.prefix + std::string(kind) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return files::system_failure("cannot create a temporary folder in " + root.folder.string(), errno);
  }
  return TemporaryFolder(pattern);
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFolder::~TemporaryFolder() {
  if (!path_.empty()) remove_tree(path_);
}

std::vector<fs::path> remove_leftover_installations(const InstallTarget& target, const InstallerOptions& options) {
  const std::string prefix = prefix_of(target);
  const std::pair<fs::path, std::string> places[] = {{system_temporary_folder(options), prefix},
                                                     {target.bundle.parent_path(), "." + prefix}};
  std::vector<std::pair<fs::path, std::string_view>> leftovers;
  for (const auto& [folder, start] : places) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const auto kind = temporary_folder_kind(it->path().filename().string(), start);
      if (!kind) continue;
      struct stat info {};
      // Only real folders of this user: a link or another user's folder with
      // the same name is none of ours.
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
      leftovers.emplace_back(it->path(), *kind);
    }
  }
  std::vector<fs::path> kept;
  for (const auto& [leftover, kind] : leftovers) {
    // Only a holding folder ever holds the previous bundle; an unpacking
    // folder holds a release, whatever its folders are named.
    if (kind == kHoldingFolder && !give_back_held_bundle(leftover, target.bundle)) {
      kept.push_back(leftover);
      continue;
    }
    remove_tree(leftover);
  }
  return kept;
}

}  // namespace orvel::updates
