#pragma once
// Writes the entries of a release below the folder it unpacks into, reached
// only through that folder's open handle: no link on the way can redirect an
// entry, no one else can use anything before the end, and the stored modes of
// folders come last.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "files/descriptor.h"
#include "updates/folder_tree.h"

namespace orvel::updates {

class BundleWriter {
 public:
  // Takes `folder`, which must be a folder and no link, and makes it 0700
  // until `finish`.
  static Result<BundleWriter> open(const std::filesystem::path& folder);

  // Each `path` is relative to the folder, with no empty, "." or ".." part.
  // Missing folders on the way are made, 0755; anything but a folder on the
  // way (a link among them) fails the entry. A file or link already at `path`
  // is replaced; a folder is not. Stored modes lose their set-id and sticky
  // bits and the group's and others' write permission. A folder stays 0700
  // until `finish`; a file takes its mode at once, on the handle it is
  // written through.
  Result<void> add_folder(const std::string& path, mode_t mode, timespec modified);
  // The new file, open for writing; the caller writes it and sets its times.
  Result<files::Descriptor> add_file(const std::string& path, mode_t mode);
  Result<void> add_symlink(const std::string& path, const char* target, timespec modified);
  Result<void> add_hard_link(const std::string& path, const std::string& target);
  // The mode and time of the folder itself, applied by `finish`; without
  // them it stays 0700.
  void set_top(mode_t mode, timespec modified);

  // Applies the stored modes and times of folders, each after everything
  // below it, so that a folder that denies its owner writing is filled
  // before, and the folder itself last. The walk passes each folder at most
  // twice; `in_time` is asked before each stored folder, and its failure ends
  // the pass.
  Result<void> finish(const std::function<Result<void>()>& in_time);

  // How many folders the entries' paths made on the way, each an entry of
  // its own on the disk.
  std::uint64_t folders_made() const { return folders_made_; }

 private:
  explicit BundleWriter(files::Descriptor root) : root_(std::move(root)) {}
  // The folder at `path` ("" for the root), walked to from the root without
  // following links.
  Result<files::Descriptor> walk_to(std::string_view path);

  // One handle moves from folder to folder, since entries that follow each
  // other mostly lie close: up through "..", down by name.
  Result<void> place_cursor();
  Result<void> climb(std::size_t levels);
  Result<void> enter(std::string_view name, bool create);
  // The folder at `path`, the cursor moved there from where it is; missing
  // folders are made when `create` is set.
  Result<int> folder_of(std::string_view path, bool create);
  // The same, for a folder of the tree.
  Result<int> folder_of(FolderTree::Index folder);
  // Clears `name` in `parent` for a new entry, unless it is a folder.
  Result<void> make_room(int parent, const std::string& name);

  files::Descriptor root_;
  // Every folder reached, the stored modes among them.
  FolderTree tree_;
  files::Descriptor cursor_;
  FolderTree::Index cursor_folder_ = FolderTree::kTop;
  std::string cursor_path_;  // while entries are added
  std::uint64_t folders_made_ = 0;
};

}  // namespace orvel::updates
