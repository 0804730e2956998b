/*
 * brotli compresses test bytes. TestTable stores paths, streams and digests, and places each file
 * in the slot path_slot gives under a seed found over all its paths. table() returns an AssetTable
 * viewing those members, so a TestTable must outlive every table it hands out.
 */
#pragma once
// Small asset tables made in the test, laid out with the same perfect hash as
// the generated one.
#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"
#include "assets/path_hash.h"

namespace orvel::assets::testing {

inline std::string brotli(std::string_view bytes) {
  // length goes in as the buffer's capacity and comes back as the compressed size.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t length = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &length,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(length);
  return out;
}

// Owns the bytes an AssetTable views.
class TestTable {
 public:
  // `files`: path and already-compressed stream.
  TestTable(std::vector<std::pair<std::string, std::string>> files, std::vector<std::string> global_script_digests)
      : digests_(std::move(global_script_digests)) {
    for (auto& [path, stream] : files) {
      paths_.push_back(std::move(path));
      streams_.push_back(std::move(stream));
    }
    digest_views_.assign(digests_.begin(), digests_.end());
    const std::vector<std::string_view> keys(paths_.begin(), paths_.end());
    // Assumes the seed search succeeds for these paths.
    seed_ = *find_perfect_seed(keys, keys.size());
    slots_.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      slots_[path_slot(keys[i], seed_, keys.size())] = Asset{paths_[i], streams_[i], {}};
    }
  }
  // A copy's views would still point into the source's members.
  TestTable(const TestTable&) = delete;

  AssetTable table() const { return AssetTable(slots_, seed_, digest_views_); }

 private:
  // A deque keeps its elements in place as more are pushed at the back, so views into earlier
  // paths and streams stay valid, even for short strings stored inline.
  std::deque<std::string> paths_;
  std::deque<std::string> streams_;
  std::vector<std::string> digests_;
  std::vector<std::string_view> digest_views_;
  std::vector<Asset> slots_;
  std::uint64_t seed_ = 0;
};

}  // namespace orvel::assets::testing
