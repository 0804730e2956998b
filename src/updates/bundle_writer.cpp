#include "updates/bundle_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace orvel::updates {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFolderWhileUnpacking = 0700;
constexpr mode_t kFileWhileUnpacking = 0600;
// A folder the archive holds no entry for. Nobody else can reach it before
// the end, since the folder everything is unpacked into stays 0700.
constexpr mode_t kImpliedFolder = 0755;
// What may be installed: permission bits but the group's and others' write.
constexpr mode_t kInstalledBits = 0755;

Unexpected<Error> failed_because_of_errno() { return fail(std::strerror(errno)); }

// The folder that holds `path` ("" for the root) and the name in it.
std::pair<std::string_view, std::string> split_last(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(path)};
  return {path.substr(0, slash), std::string(path.substr(slash + 1))};
}

// The length of the folder path that `a` and `b` both lie in (or are), "" for the root.
std::size_t shared_folder_length(std::string_view a, std::string_view b) {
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
  if (length == 0) return path;
  return length >= path.size() ? std::string_view() : path.substr(length + 1);
}

std::size_t parts_after(std::string_view path, std::size_t length) {
  const std::string_view rest = rest_after(path, length);
  return rest.empty() ? 0 : static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '/')) + 1;
}

// The order in which folders get their stored modes: each after everything
// below it, and everything below a folder together, names compared part by
// part. Going from each folder to the next then passes each folder of the
// tree at most twice, and never one whose mode was set already.
bool gets_mode_before(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at < common && a[at] == b[at]) ++at;
  if (at == common) {
    // One ends where the other goes on: below it after a "/", a longer name otherwise.
    if (a.size() == b.size()) return false;
    return a.size() > common ? a[common] == '/' : b[common] != '/';
  }
  // A part that ends comes before a longer one.
  if (a[at] == '/' || b[at] == '/') return a[at] == '/';
  return static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]);
}

// Walks `folder` down the parts of `path`, never through a link; missing
// folders are made, 0755, when `create` is set.
Result<void> descend(FileHandle& folder, std::string_view path, bool create) {
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string name(path.substr(start, end - start));
    FileHandle next(::openat(folder.get(), name.c_str(), kFolderFlags));
    if (!next && errno == ENOENT && create) {
      const bool made = ::mkdirat(folder.get(), name.c_str(), kFolderWhileUnpacking) == 0;
      if (!made && errno != EEXIST) return failed_because_of_errno();
      next.reset(::openat(folder.get(), name.c_str(), kFolderFlags));
      if (next && made && ::fchmod(next.get(), kImpliedFolder) != 0) return failed_because_of_errno();
    }
    if (!next) {
      if (errno == ELOOP || errno == ENOTDIR) return fail("a link or a file is in the way");
      return failed_because_of_errno();
    }
    folder = std::move(next);
    start = end + 1;
  }
  return {};
}

}  // namespace

Result<BundleWriter> BundleWriter::open(const std::filesystem::path& folder) {
  FileHandle root(::open(folder.c_str(), kFolderFlags));
  if (!root || ::fchmod(root.get(), kFolderWhileUnpacking) != 0) return failed_because_of_errno();
  return BundleWriter(std::move(root));
}

Result<FileHandle> BundleWriter::walk_to(std::string_view path) {
  FileHandle folder(::dup(root_.get()));
  if (!folder) return failed_because_of_errno();
  if (auto walked = descend(folder, path, false); !walked) return Unexpected<Error>{walked.error()};
  return folder;
}

Result<int> BundleWriter::folder_of(std::string_view path, bool create) {
  // After a failure the cursor starts again from the root.
  if (!cursor_) {
    cursor_.reset(::dup(root_.get()));
    cursor_path_.clear();
    if (!cursor_) return failed_because_of_errno();
  }
  const std::size_t shared = shared_folder_length(cursor_path_, path);
  for (std::size_t up = parts_after(cursor_path_, shared); up > 0; --up) {
    // Nobody else can move a folder in here: ".." is the folder the cursor came down from.
    FileHandle above(::openat(cursor_.get(), "..", kFolderFlags));
    if (!above) {
      cursor_.reset();
      return failed_because_of_errno();
    }
    cursor_ = std::move(above);
  }
  cursor_path_.resize(shared);
  if (auto walked = descend(cursor_, rest_after(path, shared), create); !walked) {
    cursor_.reset();
    return Unexpected<Error>{walked.error()};
  }
  cursor_path_ = path;
  return cursor_.get();
}

Result<void> BundleWriter::make_room(int parent, const std::string& name) {
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed_because_of_errno();
  if (S_ISDIR(info.st_mode)) return fail("a folder is in the way");
  if (::unlinkat(parent, name.c_str(), 0) != 0) return failed_because_of_errno();
  return {};
}

Result<void> BundleWriter::add_folder(const std::string& path, mode_t mode, timespec modified) {
  const auto [parent_path, name] = split_last(path);
  auto parent = folder_of(parent_path, true);
  if (!parent) return Unexpected<Error>{parent.error()};
  if (::mkdirat(*parent, name.c_str(), kFolderWhileUnpacking) != 0) {
    struct stat info {};
    if (errno != EEXIST) return failed_because_of_errno();
    if (::fstatat(*parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed_because_of_errno();
    if (!S_ISDIR(info.st_mode)) return fail("a link or a file is in the way");
  }
  folders_[path] = Final{mode & kInstalledBits, modified};
  return {};
}

Result<FileHandle> BundleWriter::add_file(const std::string& path, mode_t mode) {
  const auto [parent_path, name] = split_last(path);
  auto parent = folder_of(parent_path, true);
  if (!parent) return Unexpected<Error>{parent.error()};
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  FileHandle file(::openat(*parent, name.c_str(), kFlags, kFileWhileUnpacking));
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

void BundleWriter::set_top(mode_t mode, timespec modified) { top_ = Final{mode & kInstalledBits, modified}; }

Result<void> BundleWriter::finish(const std::function<Result<void>()>& in_time) {
  std::vector<const std::pair<const std::string, Final>*> order;
  order.reserve(folders_.size());
  for (const auto& folder : folders_) order.push_back(&folder);
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return gets_mode_before(a->first, b->first); });
  for (const auto* folder : order) {
    if (auto timely = in_time(); !timely) return timely;
    const auto& [path, final_state] = *folder;
    const auto [parent_path, name] = split_last(path);
    auto parent = folder_of(parent_path, false);
    if (!parent) return fail("cannot set the mode of \"" + path + "\": " + parent.error().message);
    const FileHandle handle(::openat(*parent, name.c_str(), kFolderFlags));
    if (!handle || ::fchmod(handle.get(), final_state.mode) != 0) {
      return fail("cannot set the mode of \"" + path + "\": " + std::strerror(errno));
    }
    const timespec times[2] = {final_state.modified, final_state.modified};
    (void)::futimens(handle.get(), times);
  }
  cursor_.reset();
  if (top_) {
    if (::fchmod(root_.get(), top_->mode) != 0) return fail(std::string("cannot set the bundle's mode: ") + std::strerror(errno));
    const timespec times[2] = {top_->modified, top_->modified};
    (void)::futimens(root_.get(), times);
  }
  return {};
}

}  // namespace orvel::updates
