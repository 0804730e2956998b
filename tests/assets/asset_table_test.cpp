/*
 * Checks that the generated page table holds exactly the four page files, each found at its own
 * slot and each decompressible. Also checks that the seed search gives distinct slots or reports
 * that none exist, and that the decoder rejects damaged streams.
 */
#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assets/brotli_stream.h"
#include "assets/path_hash.h"
#include "assets/test_tables.h"

namespace orvel::assets {
namespace {

TEST(PageAssetTable, HoldsTheFourPageFilesInAMinimalPerfectTable) {
  const AssetTable table = page_asset_table();
  EXPECT_EQ(table.slots().size(), 4u);
  std::set<std::string> stored;
  for (const Asset& asset : table.slots()) {
    stored.emplace(asset.path);
    // Compared by address: find must return the very slot the path is stored in.
    EXPECT_EQ(table.find(asset.path), &asset);
    EXPECT_TRUE(asset.page_script_digests.empty()) << asset.path;
    EXPECT_TRUE(brotli_decompress(asset.brotli).has_value()) << asset.path;
  }
  EXPECT_EQ(stored, (std::set<std::string>{"/index.html", "/offline.css", "/offline.js", "/orvel-logo.png"}));
  // Lookup is exact, with no slash fix-up, case folding or prefix match.
  for (const char* absent : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/a"}) {
    EXPECT_EQ(table.find(absent), nullptr) << absent;
  }
  ASSERT_EQ(table.global_script_digests().size(), 1u);
  const std::string_view digest = table.global_script_digests()[0];
  EXPECT_TRUE(digest.starts_with("'sha256-") && digest.ends_with("='")) << digest;
  // 8 characters for "'sha256-", 44 base64 characters for a 32-byte digest, and 1 for the closing
  // quote.
  EXPECT_EQ(digest.size(), 8u + 44u + 1u);
}

TEST(PathHash, FindsACollisionFreeSeedAndSaysWhenThereIsNone) {
  const std::string_view paths[] = {"/a", "/b", "/c", "/d", "/e", "/f"};
  const auto seed = find_perfect_seed(paths, 6);
  ASSERT_TRUE(seed.has_value());
  std::set<std::size_t> slots;
  for (auto path : paths) slots.insert(path_slot(path, *seed, 6));
  EXPECT_EQ(slots.size(), 6u);
  // Six keys cannot take distinct slots among five, so no seed exists.
  EXPECT_FALSE(find_perfect_seed(paths, 5).has_value());
}

TEST(BrotliStream, DecompressesInStepsAndRejectsBrokenStreams) {
  std::string large;
  // Builds more than 3 × 4096 + 17 bytes of varied digits so that the stream is decoded in several
  // steps.
  for (int i = 0; large.size() < 3 * 4096 + 17; ++i) large += std::to_string(i * 7919 % 10007) + ",";
  const std::string stream = testing::brotli(large);
  EXPECT_EQ(brotli_decompress(stream), large);
  EXPECT_EQ(brotli_decompress(testing::brotli("")), "");
  EXPECT_FALSE(brotli_decompress(stream.substr(0, stream.size() - 1)).has_value());  // truncated
  EXPECT_FALSE(brotli_decompress(stream + "x").has_value());                         // trailing bytes
  // Empty input is not a stream, unlike the compressed empty string.
  EXPECT_FALSE(brotli_decompress("").has_value());
  EXPECT_FALSE(brotli_decompress("\xff\xff\xff\xff").has_value());
}

}  // namespace
}  // namespace orvel::assets
