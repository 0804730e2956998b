/*
 * One probe finds a path's slot, and the stored path is compared because any text hashes to some
 * slot.
 */
#include "assets/asset_table.h"

#include "assets/path_hash.h"

namespace orvel::assets {

const Asset* AssetTable::find(std::string_view path) const {
  // An empty table would make path_slot take a remainder by zero.
  if (slots_.empty()) return nullptr;
  const Asset& candidate = slots_[path_slot(path, seed_, slots_.size())];
  return !candidate.path.empty() && candidate.path == path ? &candidate : nullptr;
}

}  // namespace orvel::assets
