#pragma once
// The temporary folders of an installation: where they go, what they are
// named, and removing them, also when an earlier run was killed mid-way.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The two kinds of temporary folder: the one that holds the previous bundle
// (as "current_app") while the new one takes its place, and the one the
// release is unpacked into.
inline constexpr std::string_view kHoldingFolder = "previous";
inline constexpr std::string_view kUnpackingFolder = "unpack";
inline constexpr std::string_view kHeldBundle = "current_app";

// A new folder named after `root` and `kind`, with a random end of its own,
// removed at the end of its scope unless kept.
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

// Removes what interrupted installations of this edition left: folders named
// as this edition's temporary folders, in both places they may lie, that
// belong to this user. A holding folder whose "current_app" has a bundle's
// shape (a "Contents" folder) while the bundle's own path is empty (an
// installation stopped between moving the old bundle aside and putting the
// new one in place) gives that bundle back first; when it cannot, the
// leftover is kept, since it may hold the only copy. An unpacking folder is
// always removed whole. Returns the folders kept.
std::vector<std::filesystem::path> remove_leftover_installations(const InstallTarget& target,
                                                                 const InstallerOptions& options);

}  // namespace orvel::updates
