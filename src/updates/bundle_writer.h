#pragma once
// Writes the entries of a release below the folder it unpacks into, reached
// only through that folder's open handle: no link on the way can redirect an
// entry, no one else can use anything before the end, and the stored modes of
// folders come last.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.h"
#include "updates/file_handle.h"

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
  Result<FileHandle> add_file(const std::string& path, mode_t mode);
  Result<void> add_symlink(const std::string& path, const char* target, timespec modified);
  Result<void> add_hard_link(const std::string& path, const std::string& target);
  // The mode and time of the folder itself, applied by `finish`; without
  // them it stays 0700.
  void set_top(mode_t mode, timespec modified);

  // Applies the stored modes and times of folders, each after everything
  // below it, so that a folder that denies its owner writing is filled
  // before, and the folder itself last. The walk passes each folder at most
  // twice; `in_time` is asked before each folder entry, and its failure ends
  // the pass.
  Result<void> finish(const std::function<Result<void>()>& in_time);

 private:
  struct Final {
    mode_t mode;
    timespec modified;  // set once nothing more is made in the folder
  };

  explicit BundleWriter(FileHandle root) : root_(std::move(root)) {}
  // The folder at `path` ("" for the root), walked to from the root without
  // following links.
  Result<FileHandle> walk_to(std::string_view path);
  // The folder at `path`, reached by moving the cursor from where it is, up
  // to the folder both lie in and down from there, making missing folders
  // when `create` is set: entries that follow each other mostly lie close.
  Result<int> folder_of(std::string_view path, bool create);
  // Clears `name` in `parent` for a new entry, unless it is a folder.
  Result<void> make_room(int parent, const std::string& name);

  FileHandle root_;
  FileHandle cursor_;
  std::string cursor_path_;
  // One for each folder entry, never for the folders made on the way: those
  // are as many as a path has parts, and take their mode when made.
  std::unordered_map<std::string, Final> folders_;
  std::optional<Final> top_;
};

}  // namespace orvel::updates
