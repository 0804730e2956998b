#pragma once
// Generation of the asset table of the built-in page.
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::buildgen {

// Writes C++ source defining `orvel::assets::page_asset_table()`: each of
// `files` (names inside `page_folder`) Brotli-compressed under the key "/" +
// name, laid out by a collision-free seed of the path hash, and the SHA-256
// digest of `script` as the global script digest.
void write_page_assets(const std::filesystem::path& out, const std::filesystem::path& page_folder,
                       const std::string& script, const std::vector<std::string>& files);

}  // namespace orvel::buildgen
