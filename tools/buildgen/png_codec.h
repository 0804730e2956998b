#pragma once
// PNG files of square RGBA rasters, through libpng.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mark_drawing.h"

namespace orvel::buildgen {

std::vector<std::uint8_t> encode_png(const Raster& raster);

// The pixels of a square PNG, converted to 8-bit RGBA; nullopt when the bytes
// are not a PNG or the image is not square. `error` tells why.
std::optional<Raster> decode_png(const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace orvel::buildgen
