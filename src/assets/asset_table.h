#pragma once
// The files of the built-in start and offline page, compiled into the program
// as Brotli streams and found by path through a perfect hash.
#include <cstdint>
#include <span>
#include <string_view>

namespace orvel::assets {

struct Asset {
  std::string_view path;    // "/index.html"; empty in a slot that holds nothing
  std::string_view brotli;  // the file's bytes as one Brotli stream
  // Script digests ('sha256-...' sources) that only this page's policy carries.
  std::span<const std::string_view> page_script_digests;
};

// A read-only view of tables that live for the whole program (the generated
// one) or at least as long as the view (tests). Copying it copies the view.
class AssetTable {
 public:
  // `slots` are laid out by `path_slot(path, seed, slots.size())`.
  AssetTable(std::span<const Asset> slots, std::uint64_t seed, std::span<const std::string_view> global_script_digests)
      : slots_(slots), seed_(seed), global_script_digests_(global_script_digests) {}

  // The asset stored under exactly this path, or nullptr.
  const Asset* find(std::string_view path) const;

  // Script digests that the policy of every built-in page carries.
  std::span<const std::string_view> global_script_digests() const { return global_script_digests_; }

  std::span<const Asset> slots() const { return slots_; }

 private:
  std::span<const Asset> slots_;
  std::uint64_t seed_ = 0;
  std::span<const std::string_view> global_script_digests_;
};

// The table of this build's page, emitted by the build-time generator.
AssetTable page_asset_table();

}  // namespace orvel::assets
