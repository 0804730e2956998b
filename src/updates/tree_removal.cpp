#include "updates/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/descriptor.h"

namespace orvel::updates {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder on the way down: how to find it from the folder above, how to
// recognise it when coming back up, and what is still to go below it.
struct Level {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> folders;  // sub-folders not yet removed
  bool whole = true;                 // nothing in it has failed to go
};

// Opens the folder `name` in `parent`, never through a link, and only on
// `device`. A folder of this user that denies its owner a right gets it back
// on the handle (or, when it cannot even be opened, on the entry itself,
// which is never followed), so that it can be emptied. Fails with ENOTDIR or
// ELOOP when something other than a folder is there now, and with EXDEV when
// the folder lies on another device (something is mounted there).
files::Descriptor open_folder(int parent, const char* name, dev_t device, struct stat& info) {
  files::Descriptor folder(::openat(parent, name, kFolderFlags));
  if (!folder && errno == EACCES) {
    struct stat entry {};
    if (::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (entry.st_dev != device) {
      errno = EXDEV;
      return {};
    }
    if (::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) return {};
    folder.reset(::openat(parent, name, kFolderFlags));
  }
  if (!folder || ::fstat(folder.get(), &info) != 0) return {};
  if (info.st_dev != device) {
    errno = EXDEV;
    return {};
  }
  if (info.st_uid == ::geteuid() && (info.st_mode & S_IRWXU) != S_IRWXU) {
    // Should this fail, what cannot go shows below as entries that stay.
    (void)::fchmod(folder.get(), (info.st_mode & 07777) | S_IRWXU);
  }
  return folder;
}

bool removed_or_gone(int done) { return done == 0 || errno == ENOENT; }

// Removes everything in `folder` but its sub-folders, which `level` collects.
void remove_all_but_folders(int folder, Level& level) {
  // The listing takes a descriptor of its own, and closes it.
  const int copy = ::dup(folder);
  DIR* entries = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!entries) {
    if (copy >= 0) ::close(copy);
    level.whole = false;
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      is_folder = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    if (!is_folder) {
      if (removed_or_gone(::unlinkat(folder, name.c_str(), 0))) continue;
      // It became a folder since it was listed.
      if (errno != EISDIR) {
        level.whole = false;
        continue;
      }
    }
    level.folders.push_back(name);
  }
  ::closedir(entries);
}

// The folder above `current`, reached by "..", and only when it is the one
// the walk came down through: a tree moved while it is removed is left.
files::Descriptor folder_above(int current, const Level& above) {
  files::Descriptor up(::openat(current, "..", kFolderFlags));
  struct stat info {};
  if (!up || ::fstat(up.get(), &info) != 0 || info.st_dev != above.device || info.st_ino != above.inode) return {};
  return up;
}

}  // namespace

bool remove_tree(const std::filesystem::path& path) {
  const std::filesystem::path whole = path.has_filename() ? path : path.parent_path();
  const std::string name = whole.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  const std::filesystem::path holder = whole.has_parent_path() ? whole.parent_path() : ".";

  const files::Descriptor base(::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!base || ::fstat(base.get(), &info) != 0) return errno == ENOENT;
  const dev_t device = info.st_dev;
  if (::fstatat(base.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return removed_or_gone(::unlinkat(base.get(), name.c_str(), 0));

  files::Descriptor current = open_folder(base.get(), name.c_str(), device, info);
  if (!current) return errno == ENOENT;
  // The way down lives on the heap: a tree may be far deeper than any stack.
  std::vector<Level> levels;
  levels.push_back({name, info.st_dev, info.st_ino, {}, true});
  remove_all_but_folders(current.get(), levels.back());

  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.folders.empty()) {
      const std::string child = std::move(level.folders.back());
      level.folders.pop_back();
      struct stat child_info {};
      files::Descriptor opened = open_folder(current.get(), child.c_str(), device, child_info);
      if (!opened) {
        // Gone, or swapped for a link or a file since it was listed.
        if (errno == ENOENT) continue;
        if ((errno == ENOTDIR || errno == ELOOP) && removed_or_gone(::unlinkat(current.get(), child.c_str(), 0))) continue;
        level.whole = false;
        continue;
      }
      current = std::move(opened);
      levels.push_back({child, child_info.st_dev, child_info.st_ino, {}, true});
      remove_all_but_folders(current.get(), levels.back());
      continue;
    }

    // Everything below this folder was tried: go up and remove it.
    const Level done = std::move(levels.back());
    levels.pop_back();
    if (levels.empty()) {
      current.reset();
      return done.whole && removed_or_gone(::unlinkat(base.get(), done.name.c_str(), AT_REMOVEDIR));
    }
    files::Descriptor up = folder_above(current.get(), levels.back());
    if (!up) return false;
    current = std::move(up);
    if (!done.whole || !removed_or_gone(::unlinkat(current.get(), done.name.c_str(), AT_REMOVEDIR))) {
      levels.back().whole = false;
    }
  }
  return false;
}

}  // namespace orvel::updates
