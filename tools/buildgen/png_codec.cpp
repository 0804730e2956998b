/*
 * Converts between Raster and PNG bytes through libpng's simplified png_image interface, always as
 * 8-bit RGBA.
 */
#include "png_codec.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace orvel::buildgen {

std::vector<std::uint8_t> encode_png(const Raster& raster) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.size);
  image.height = static_cast<png_uint_32>(raster.size);
  image.format = PNG_FORMAT_RGBA;

  png_alloc_size_t length = 0;
  // Called with a null buffer, libpng only reports the encoded size in `length`; the second call
  // writes into a buffer of that size and updates `length` to the bytes used.
  if (!png_image_write_to_memory(&image, nullptr, &length, 0, raster.rgba.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("cannot size the PNG: ") + image.message);
  }
  std::vector<std::uint8_t> bytes(length);
  if (!png_image_write_to_memory(&image, bytes.data(), &length, 0, raster.rgba.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("cannot write the PNG: ") + image.message);
  }
  bytes.resize(length);
  return bytes;
}

std::optional<Raster> decode_png(const std::vector<std::uint8_t>& bytes, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = image.message;
    return std::nullopt;
  }
  // Setting the format after the header is read makes finish_read convert any PNG colour type to
  // RGBA.
  image.format = PNG_FORMAT_RGBA;
  if (image.width != image.height) {
    png_image_free(&image);
    error = "the image is not square";
    return std::nullopt;
  }
  // PNG_IMAGE_SIZE gives width x height x 4 bytes for this format with the default row stride.
  Raster raster{static_cast<int>(image.width), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, raster.rgba.data(), 0, nullptr)) {
    error = image.message;
    return std::nullopt;
  }
  return raster;
}

}  // namespace orvel::buildgen
