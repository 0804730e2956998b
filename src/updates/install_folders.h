#pragma once
// The temporary folders of an installation: where they go, what they are
// named, and removing them, also when an earlier run was killed mid-way.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updates/update_state.h"

namespace orvel::updates {

// What an installation replaces: the bundle, and the bundle identifier of the
// edition, which names its temporary folders so that editions (and users)
// never touch each other's.
struct InstallTarget {
  std::filesystem::path bundle;
  std::string identifier;
};

// Where the temporary folders go and how their names start. They must lie on
// the bundle's volume for the swap to be renames; the system's temporary
// folder often is another volume on Linux, so then they go beside the bundle,
// hidden, where the user may write there.
struct TemporaryRoot {
  std::filesystem::path folder;
  std::string prefix;
};
TemporaryRoot temporary_root(const InstallTarget& target, const InstallerOptions& options);

// Removes a folder and everything below it without following links. Folders
// that a release stored without the owner's rights are given them first, so
// that they can be emptied.
void remove_tree(const std::filesystem::path& path);

// A new folder named after `root` and `kind`, removed at the end of its
// scope unless kept.
class TemporaryFolder {
 public:
  static Result<TemporaryFolder> create(const TemporaryRoot& root, std::string_view kind);
  TemporaryFolder(TemporaryFolder&& other) noexcept;
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  ~TemporaryFolder();

  const std::filesystem::path& path() const { return path_; }
  // Keeps the folder: it holds something that must not be lost.
  void keep() { path_.clear(); }

 private:
  explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Removes what interrupted installations of this edition left: folders with
// its prefix, in both places they may lie, that belong to this user.
void remove_leftover_installations(const InstallTarget& target, const InstallerOptions& options);

}  // namespace orvel::updates
