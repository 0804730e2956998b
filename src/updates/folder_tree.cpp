#include "updates/folder_tree.h"

#include <utility>

namespace orvel::updates {

FolderTree::FolderTree() { folders_.push_back({kTop, 0, {}, std::nullopt}); }

FolderTree::Index FolderTree::child(Index parent, std::string_view name) {
  Key key{parent, std::string(name)};
  if (const auto found = children_.find(key); found != children_.end()) return found->second;
  const Index folder = folders_.size();
  folders_.push_back({parent, folders_[parent].depth + 1, key.name, std::nullopt});
  children_.emplace(std::move(key), folder);
  return folder;
}

std::vector<FolderTree::Index> FolderTree::stored_after_their_contents() const {
  // Only folders with something stored at or below them are visited. Since a
  // folder comes after the one that holds it, one pass from the end marks them.
  std::vector<bool> visited(folders_.size(), false);
  for (Index folder = folders_.size(); folder-- > 1;) {
    if (folders_[folder].stored) visited[folder] = true;
    if (visited[folder]) visited[folders_[folder].parent] = true;
  }
  // The visited folders below each folder, side by side.
  std::vector<Index> first_child(folders_.size() + 1, 0);
  for (Index folder = 1; folder < folders_.size(); ++folder) {
    if (visited[folder]) ++first_child[folders_[folder].parent + 1];
  }
  for (Index folder = 0; folder < folders_.size(); ++folder) first_child[folder + 1] += first_child[folder];
  std::vector<Index> children(first_child.back());
  std::vector<Index> filled(first_child.begin(), first_child.end() - 1);
  for (Index folder = 1; folder < folders_.size(); ++folder) {
    if (visited[folder]) children[filled[folders_[folder].parent]++] = folder;
  }

  // Depth first, each folder once all below it are listed; the way down lives
  // on the heap, since the tree may be far deeper than any stack.
  std::vector<Index> order;
  std::vector<std::pair<Index, Index>> way{{kTop, first_child[kTop]}};  // a folder, and its next child
  while (!way.empty()) {
    auto& [folder, next] = way.back();
    if (next < first_child[folder + 1]) {
      const Index below = children[next++];
      way.emplace_back(below, first_child[below]);
      continue;
    }
    if (folder != kTop && folders_[folder].stored) order.push_back(folder);
    way.pop_back();
  }
  return order;
}

}  // namespace orvel::updates
