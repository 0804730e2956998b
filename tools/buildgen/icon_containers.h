#pragma once
// The two multi-size icon files a bundle carries, both holding PNG images:
// Windows .ico and macOS .icns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel::buildgen {

using Bytes = std::vector<std::uint8_t>;

// Sizes (in pixels) written into each container, smallest first.
const std::vector<int>& ico_sizes();
const std::vector<int>& icns_sizes();

// Builds a container from PNG images made at `sizes` by `png_of_size`.
template <class PngOfSize>
std::vector<std::pair<int, Bytes>> pngs_at(const std::vector<int>& sizes, PngOfSize png_of_size) {
  std::vector<std::pair<int, Bytes>> images;
  for (int size : sizes) images.emplace_back(size, png_of_size(size));
  return images;
}

Bytes write_ico(const std::vector<std::pair<int, Bytes>>& pngs);
Bytes write_icns(const std::vector<std::pair<int, Bytes>>& pngs);

// The PNG images a container holds; nullopt (with `error`) when it is malformed.
std::optional<std::vector<Bytes>> read_ico(const Bytes& file, std::string& error);
std::optional<std::vector<Bytes>> read_icns(const Bytes& file, std::string& error);

}  // namespace orvel::buildgen
