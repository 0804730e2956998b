#pragma once
// The hash behind the asset table's perfect-hash lookup. The build-time
// generator searches a seed under which every path of the page lands in its
// own slot; the running program computes the same hash to find a path without
// any search. Both sides include this one definition.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvel::assets {

constexpr std::uint64_t path_hash(std::string_view path, std::uint64_t seed) {
  // FNV-1a over the bytes, started from the seed, then a 64-bit finaliser so
  // that every seed spreads the paths differently.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

constexpr std::size_t path_slot(std::string_view path, std::uint64_t seed, std::size_t slot_count) {
  return static_cast<std::size_t>(path_hash(path, seed) % slot_count);
}

// The first seed under which the paths occupy distinct slots of a table of
// `slot_count` slots; nullopt when none of the first `tries` seeds does.
inline std::optional<std::uint64_t> find_perfect_seed(std::span<const std::string_view> paths,
                                                      std::size_t slot_count, std::uint64_t tries = 1'000'000) {
  if (slot_count < paths.size() || slot_count == 0) return std::nullopt;
  std::vector<bool> taken(slot_count);
  for (std::uint64_t seed = 0; seed < tries; ++seed) {
    taken.assign(slot_count, false);
    bool collided = false;
    for (std::string_view path : paths) {
      const std::size_t slot = path_slot(path, seed, slot_count);
      if (taken[slot]) {
        collided = true;
        break;
      }
      taken[slot] = true;
    }
    if (!collided) return seed;
  }
  return std::nullopt;
}

}  // namespace orvel::assets
