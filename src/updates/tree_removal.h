#pragma once
// Removing the updater's trees (the unpacking folder, the old bundle,
// leftovers of interrupted installations). A tree may hold folders that
// another user can write into, so that user can swap any folder in it for a
// link at any moment: nothing below the tree's own path is ever looked up
// by path again, and no link is ever followed.
#include <filesystem>

namespace orvel::updates {

// Removes `path` and everything below it. The folder that holds `path` is
// looked up once; everything below is reached through open folder handles,
// links go as links, and a folder of this user that denies its owner a right
// gets it back on its own handle before it is emptied. The walk keeps a few
// handles open however deep the tree is, stays on the device of the folder
// that holds `path` (a folder on another, something mounted there, is
// neither entered nor removed, `path` itself included), and stops where the
// tree was moved while it ran. Returns whether nothing is left at `path`.
bool remove_tree(const std::filesystem::path& path);

}  // namespace orvel::updates
