#pragma once
// The folders a release unpacks into, as a tree of names. Each part of a path
// is kept once, however many entries pass through it, so the tree grows with
// the folders made, never with the length of the entries' paths; a folder's
// stored mode and time wait in it for the end of the unpacking.
#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvel::updates {

class FolderTree {
 public:
  using Index = std::size_t;
  // The folder the release unpacks into.
  static constexpr Index kTop = 0;

  struct Stored {
    mode_t mode;
    timespec modified;
  };

  FolderTree();

  // The folder `name` in `parent`, added when the tree does not have it yet.
  Index child(Index parent, std::string_view name);
  Index parent(Index folder) const { return folders_[folder].parent; }
  std::size_t depth(Index folder) const { return folders_[folder].depth; }
  const std::string& name(Index folder) const { return folders_[folder].name; }

  void store(Index folder, Stored stored) { folders_[folder].stored = stored; }
  const std::optional<Stored>& stored(Index folder) const { return folders_[folder].stored; }

  // The folders with something stored, each after every folder below it and
  // the folders below each folder together: going from one to the next
  // passes each folder of the tree at most twice, and never one listed before.
  std::vector<Index> stored_after_their_contents() const;

 private:
  struct Folder {
    Index parent;
    std::size_t depth;
    std::string name;
    std::optional<Stored> stored;
  };
  struct Key {
    Index parent;
    std::string name;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string>()(key.name) ^ (std::hash<Index>()(key.parent) * 0x9e3779b97f4a7c15ULL);
    }
  };

  // A folder always comes after the folder that holds it.
  std::vector<Folder> folders_;
  std::unordered_map<Key, Index, KeyHash> children_;
};

}  // namespace orvel::updates
