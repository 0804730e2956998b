#pragma once
// The product's mark: a teal rounded square with a white capital O crossed by
// a teal heartbeat line. Every raster of the mark (the page logo, the bundle
// icons, the default window icon) is drawn from this one description, so they
// can never drift apart.
#include <cstdint>
#include <vector>

namespace orvel::buildgen {

// A square RGBA image, rows top first, 4 bytes per pixel, straight alpha.
struct Raster {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

// Rasterises the mark at `size` x `size` pixels with anti-aliased edges.
Raster draw_mark(int size);

}  // namespace orvel::buildgen
