/*
 * Unpacks archive entries below one root folder, using only descriptors relative to its open
 * handle with O_NOFOLLOW on every step. One cursor descriptor walks between the parent folders of
 * successive entries: up through "..", down by name. `tree_` records the folders reached and the
 * modes and times stored for them. Files take their masked mode at once, while folders stay 0700
 * during unpacking. `finish` applies the stored folder modes deepest first and the root's last;
 * after any failed move the cursor is dropped and the next call restarts from the root.
 */
#include "updates/bundle_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "files/system_failure.h"

namespace orvel::updates {
namespace {

// Every folder open refuses a link (ELOOP) and a non-folder (ENOTDIR), and the handle is not
// inherited by spawned programs.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The final modes are set later through fchmod, which the umask does not affect.
constexpr mode_t kFolderWhileUnpacking = 0700;
constexpr mode_t kFileWhileUnpacking = 0600;
// A folder the archive holds no entry for. Nobody else can reach it before
// the end, since the folder everything is unpacked into stays 0700.
constexpr mode_t kImpliedFolder = 0755;
// What may be installed: permission bits but the group's and others' write.
constexpr mode_t kInstalledBits = 0755;

// Only for failures whose errno the system call just before has set.
Unexpected<Error> failed_because_of_errno() { return fail(std::strerror(errno)); }

// The folder that holds `path` ("" for the root) and the name in it.
std::pair<std::string_view, std::string> split_last(std::string_view path) {
  // "a/b/c" gives ("a/b", "c"); "c" gives ("", "c"), the root.
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(path)};
  return {path.substr(0, slash), std::string(path.substr(slash + 1))};
}

// The length of the folder path that `a` and `b` both lie in (or are), "" for the root.
std::size_t shared_folder_length(std::string_view a, std::string_view b) {
  // Tracks the last slash inside the common prefix, then widens to the whole prefix when both
  // strings end there or continue with a slash. "a/b/c" and "a/b/d" give 3 ("a/b"), and so do
  // "a/b" and "a/b/c". "a/bc" and "a/b" give 1 ("a"), since "b" and "bc" are different parts.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t shared = 0;
  std::size_t at = 0;
  for (; at < common && a[at] == b[at]; ++at) {
    if (a[at] == '/') shared = at;
  }
  const auto part_ends = [common](std::string_view path) { return path.size() == common || path[common] == '/'; };
  if (at == common && part_ends(a) && part_ends(b)) shared = common;
  return shared;
}

// What follows the first `length` characters of `path` and the "/" after them.
std::string_view rest_after(std::string_view path, std::size_t length) {
  // Length 0 is the root, which has no slash to skip. ("a/b/c", 3) gives "c"; ("a/b", 3) gives "".
  if (length == 0) return path;
  return length >= path.size() ? std::string_view() : path.substr(length + 1);
}

std::size_t parts_in(std::string_view path) {
  // "" has 0 parts, "a" has 1, "a/b" has 2.
  return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

// Calls `visit` with each part of `path` in turn, up to the first failure.
template <class Visit>
Result<void> for_each_part(std::string_view path, const Visit& visit) {
  // "a/b" visits "a" and then "b"; the empty path visits nothing, which leaves the caller at its
  // starting folder.
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (auto visited = visit(path.substr(start, end - start)); !visited) return visited;
    start = end + 1;
  }
  return {};
}

// The folder `name` in `parent`, never through a link; made, 0755, when it
// is missing and `create` is set, and then `made` is set.
Result<files::Descriptor> open_folder(int parent, const std::string& name, bool create, bool& made) {
  made = false;
  files::Descriptor folder(::openat(parent, name.c_str(), kFolderFlags));
  // The folder is made 0700 and then widened to the implied 0755 through the new handle, so the
  // umask plays no part. On EEXIST the existing folder is opened as found: its mode is left alone
  // and `made` stays false.
  if (!folder && errno == ENOENT && create) {
    made = ::mkdirat(parent, name.c_str(), kFolderWhileUnpacking) == 0;
    if (!made && errno != EEXIST) return failed_because_of_errno();
    folder.reset(::openat(parent, name.c_str(), kFolderFlags));
    if (folder && made && ::fchmod(folder.get(), kImpliedFolder) != 0) return failed_because_of_errno();
  }
  if (!folder) {
    // With O_NOFOLLOW and O_DIRECTORY, a link at the name gives ELOOP and a file gives ENOTDIR.
    if (errno == ELOOP || errno == ENOTDIR) return fail("a link or a file is in the way");
    return failed_because_of_errno();
  }
  return folder;
}

}  // namespace

Result<BundleWriter> BundleWriter::open(const std::filesystem::path& folder) {
  files::Descriptor root(::open(folder.c_str(), kFolderFlags));
  // The root is narrowed to 0700 at once, even when it existed before with wider rights.
  if (!root || ::fchmod(root.get(), kFolderWhileUnpacking) != 0) return failed_because_of_errno();
  return BundleWriter(std::move(root));
}

Result<files::Descriptor> BundleWriter::walk_to(std::string_view path) {
  // A fresh duplicate of the root leaves the cursor and its path where they are. Folders are never
  // made here, so a hard link's target folder must already exist.
  files::Descriptor folder(::dup(root_.get()));
  if (!folder) return failed_because_of_errno();
  bool made = false;
  auto walked = for_each_part(path, [&](std::string_view name) -> Result<void> {
    auto next = open_folder(folder.get(), std::string(name), false, made);
    if (!next) return Unexpected<Error>{next.error()};
    folder = std::move(*next);
    return {};
  });
  if (!walked) return Unexpected<Error>{walked.error()};
  return folder;
}

Result<void> BundleWriter::climb(std::size_t levels) {
  for (; levels > 0; --levels) {
    // Nobody else can move a folder in here: ".." is the folder the cursor came down from.
    files::Descriptor above(::openat(cursor_.get(), "..", kFolderFlags));
    if (!above) return failed_because_of_errno();
    cursor_ = std::move(above);
    // The tree position keeps pace with the handle level by level.
    cursor_folder_ = tree_.parent(cursor_folder_);
  }
  return {};
}

Result<void> BundleWriter::enter(std::string_view name, bool create) {
  bool made = false;
  auto next = open_folder(cursor_.get(), std::string(name), create, made);
  if (!next) return Unexpected<Error>{next.error()};
  cursor_ = std::move(*next);
  // `tree_.child` gives the index for `name` below the cursor's folder.
  cursor_folder_ = tree_.child(cursor_folder_, name);
  // Counts only folders made on the way, not those made by `add_folder` for the archive's own
  // folder entries.
  if (made) ++folders_made_;
  return {};
}

Result<void> BundleWriter::place_cursor() {
  // After a failure the cursor starts again from the top.
  if (cursor_) return {};
  // A fresh cursor stands at the root with an empty path, which `folder_of` then takes as its
  // starting point.
  cursor_.reset(::dup(root_.get()));
  cursor_folder_ = FolderTree::kTop;
  cursor_path_.clear();
  // When dup fails the cursor stays empty, so the next call tries again.
  if (!cursor_) return failed_because_of_errno();
  return {};
}

Result<int> BundleWriter::folder_of(std::string_view path, bool create) {
  if (auto placed = place_cursor(); !placed) return Unexpected<Error>{placed.error()};
  // From cursor path "a/b/c" to "a/d", shared is 1, so the cursor climbs the two parts "b/c" and
  // enters "d". To "a/b/c/e" it only enters "e".
  const std::size_t shared = shared_folder_length(cursor_path_, path);
  auto moved = climb(parts_in(rest_after(cursor_path_, shared)));
  if (moved) moved = for_each_part(rest_after(path, shared), [&](std::string_view name) { return enter(name, create); });
  if (!moved) {
    // A failure part-way leaves the handle somewhere other than `cursor_path_`, so it is dropped
    // and the next call starts from the root.
    cursor_.reset();
    return Unexpected<Error>{moved.error()};
  }
  cursor_path_ = path;
  return cursor_.get();
}

Result<int> BundleWriter::folder_of(FolderTree::Index folder) {
  if (auto placed = place_cursor(); !placed) return Unexpected<Error>{placed.error()};
  // Up to the folder both lie in, noting the way down from there.
  FolderTree::Index from = cursor_folder_;
  std::vector<FolderTree::Index> down;
  std::size_t levels = 0;
  // First the target is lifted to the cursor's depth, and each folder passed is saved for the way
  // down.
  while (tree_.depth(folder) > tree_.depth(from)) {
    down.push_back(folder);
    folder = tree_.parent(folder);
  }
  // Then the cursor's side rises one level per round, and the target's too once both are equally
  // deep, until they meet; `levels` counts the cursor's climbs. From "a/b/c" to "a/d": "c" rises
  // to "b" alone, then "b" and "d" rise together to "a". That makes two climbs and one step down
  // into "d".
  for (; from != folder; ++levels) {
    if (tree_.depth(from) == tree_.depth(folder)) {
      down.push_back(folder);
      folder = tree_.parent(folder);
    }
    from = tree_.parent(from);
  }
  auto moved = climb(levels);
  // No folder is made here, since each folder in the tree was made or found by an earlier call.
  for (auto it = down.rbegin(); moved && it != down.rend(); ++it) moved = enter(tree_.name(*it), false);
  if (!moved) {
    cursor_.reset();
    return Unexpected<Error>{moved.error()};
  }
  return cursor_.get();
}

Result<void> BundleWriter::make_room(int parent, const std::string& name) {
  struct stat info {};
  // The name is examined without following a link, so a link to a folder counts as a file and is
  // removed, while a real folder blocks the entry.
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed_because_of_errno();
  if (S_ISDIR(info.st_mode)) return fail("a folder is in the way");
  if (::unlinkat(parent, name.c_str(), 0) != 0) return failed_because_of_errno();
  return {};
}

Result<void> BundleWriter::add_folder(const std::string& path, mode_t mode, timespec modified) {
  const auto [parent_path, name] = split_last(path);
  auto parent = folder_of(parent_path, true);
  if (!parent) return Unexpected<Error>{parent.error()};
  // An existing folder is accepted, whether it was made on the way for an earlier entry or named
  // twice; its mode is still stored for `finish`.
  if (::mkdirat(*parent, name.c_str(), kFolderWhileUnpacking) != 0) {
    struct stat info {};
    if (errno != EEXIST) return failed_because_of_errno();
    if (::fstatat(*parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed_because_of_errno();
    if (!S_ISDIR(info.st_mode)) return fail("a link or a file is in the way");
  }
  // The cursor now stands in the parent, so this folder is the child of `cursor_folder_`. The mask
  // turns 0777 into 0755 and 02775 into 0755.
  tree_.store(tree_.child(cursor_folder_, name), {mode & kInstalledBits, modified});
  return {};
}

Result<files::Descriptor> BundleWriter::add_file(const std::string& path, mode_t mode) {
  const auto [parent_path, name] = split_last(path);
  auto parent = folder_of(parent_path, true);
  if (!parent) return Unexpected<Error>{parent.error()};
  // O_EXCL together with O_NOFOLLOW never opens an existing file or link, so nothing already at
  // the name can redirect the write.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  files::Descriptor file(::openat(*parent, name.c_str(), kFlags, kFileWhileUnpacking));
  // An existing non-folder is removed and the create is tried once more.
  if (!file && errno == EEXIST) {
    if (auto room = make_room(*parent, name); !room) return Unexpected<Error>{room.error()};
    file.reset(::openat(*parent, name.c_str(), kFlags, kFileWhileUnpacking));
  }
  // The handle stays open for writing whatever the mode denies.
  if (!file || ::fchmod(file.get(), mode & kInstalledBits) != 0) return failed_because_of_errno();
  return file;
}

Result<void> BundleWriter::add_symlink(const std::string& path, const char* target, timespec modified) {
  const auto [parent_path, name] = split_last(path);
  auto parent = folder_of(parent_path, true);
  if (!parent) return Unexpected<Error>{parent.error()};
  // On EEXIST the old entry is removed and the link is made again. Its target text is stored as
  // given and never resolved here.
  if (::symlinkat(target, *parent, name.c_str()) != 0) {
    if (errno != EEXIST) return failed_because_of_errno();
    if (auto room = make_room(*parent, name); !room) return room;
    if (::symlinkat(target, *parent, name.c_str()) != 0) return failed_because_of_errno();
  }
  // A link's own mode means nothing; its time is kept where the system can.
  const timespec times[2] = {modified, modified};
  (void)::utimensat(*parent, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return {};
}

Result<void> BundleWriter::add_hard_link(const std::string& path, const std::string& target) {
  const auto [target_parent_path, target_name] = split_last(target);
  // The target's folder gets a handle of its own, so it stays valid while the cursor moves to the
  // new link's folder.
  auto target_parent = walk_to(target_parent_path);
  if (!target_parent) return Unexpected<Error>{target_parent.error()};
  const auto [parent_path, name] = split_last(path);
  auto parent = folder_of(parent_path, true);
  if (!parent) return Unexpected<Error>{parent.error()};
  // Without AT_SYMLINK_FOLLOW a link to a link is a second name of that link.
  if (::linkat(target_parent->get(), target_name.c_str(), *parent, name.c_str(), 0) != 0) {
    if (errno != EEXIST) return failed_because_of_errno();
    if (auto room = make_room(*parent, name); !room) return room;
    if (::linkat(target_parent->get(), target_name.c_str(), *parent, name.c_str(), 0) != 0) {
      return failed_because_of_errno();
    }
  }
  // The file's mode came with its own entry.
  return {};
}

void BundleWriter::set_top(mode_t mode, timespec modified) {
  // Stored like any folder, but applied to `root_` only at the very end of `finish`.
  tree_.store(FolderTree::kTop, {mode & kInstalledBits, modified});
}

Result<void> BundleWriter::finish(const std::function<Result<void>()>& in_time) {
  // Deepest first, so a folder whose stored mode denies its owner writing or entering is set only
  // after everything below it.
  for (const FolderTree::Index folder : tree_.stored_after_their_contents()) {
    if (auto timely = in_time(); !timely) return timely;
    const std::string& name = tree_.name(folder);
    // The cursor moves to the parent, and the folder itself is opened by name, never through a
    // link.
    auto parent = folder_of(tree_.parent(folder));
    if (!parent) return fail("cannot set the mode of \"" + name + "\": " + parent.error().message);
    const files::Descriptor handle(::openat(*parent, name.c_str(), kFolderFlags));
    const FolderTree::Stored& stored = *tree_.stored(folder);
    // errno here comes from openat or fchmod, whichever failed.
    if (!handle || ::fchmod(handle.get(), stored.mode) != 0) {
      return files::system_failure("cannot set the mode of \"" + name + "\"", errno);
    }
    const timespec times[2] = {stored.modified, stored.modified};
    (void)::futimens(handle.get(), times);
  }
  // No more walking follows; the root's own mode comes last, since it may deny entering it.
  cursor_.reset();
  // Without `set_top`, the root keeps the 0700 that `open` gave it.
  if (const auto& top = tree_.stored(FolderTree::kTop)) {
    if (::fchmod(root_.get(), top->mode) != 0) return files::system_failure("cannot set the bundle's mode", errno);
    const timespec times[2] = {top->modified, top->modified};
    (void)::futimens(root_.get(), times);
  }
  return {};
}

}  // namespace orvel::updates
