/*
 * Packs PNG images into Windows .ico and macOS .icns containers and unpacks them again. The
 * writers take (pixel size, PNG bytes) pairs, such as those built by pngs_at, and lay out headers
 * with the little- and big-endian put helpers. The readers bounds-check each directory entry or
 * element before slicing out its payload, and report failure as nullopt with a reason in `error`.
 * The byte readers le16, le32 and be32 do no bounds checks of their own, so every caller checks
 * the length first.
 */
#include "icon_containers.h"

#include <map>
#include <stdexcept>

namespace orvel::buildgen {
namespace {

void put_le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le32(Bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xffff);
  put_le16(out, v >> 16);
}
void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
std::uint32_t le16(const Bytes& in, std::size_t at) { return in[at] | (in[at + 1] << 8); }
std::uint32_t le32(const Bytes& in, std::size_t at) { return le16(in, at) | (le16(in, at + 2) << 16); }
std::uint32_t be32(const Bytes& in, std::size_t at) {
  return (std::uint32_t{in[at]} << 24) | (in[at + 1] << 16) | (in[at + 2] << 8) | in[at + 3];
}

// The PNG-bearing icns element types by pixel size; the @2x types repeat a size.
const std::multimap<int, std::string>& icns_types() {
  // Sizes 32, 64, 256 and 512 have two types each, so write_icns stores the same PNG once under
  // each of them.
  static const std::multimap<int, std::string> types{
      {16, "icp4"}, {32, "icp5"}, {32, "ic11"},   {64, "icp6"},  {64, "ic12"},  {128, "ic07"},
      {256, "ic08"}, {256, "ic13"}, {512, "ic09"}, {512, "ic14"}, {1024, "ic10"}};
  return types;
}

}  // namespace

const std::vector<int>& ico_sizes() {
  static const std::vector<int> sizes{16, 24, 32, 48, 64, 256};
  return sizes;
}

const std::vector<int>& icns_sizes() {
  static const std::vector<int> sizes{16, 32, 64, 128, 256, 512, 1024};
  return sizes;
}

Bytes write_ico(const std::vector<std::pair<int, Bytes>>& pngs) {
  Bytes out;
  put_le16(out, 0);  // reserved
  put_le16(out, 1);  // type: icon
  put_le16(out, static_cast<std::uint32_t>(pngs.size()));
  // Images follow the 6-byte header and one 16-byte directory entry per image; with PNGs of 100
  // and 200 bytes the offsets are 38 and 138.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
  for (const auto& [size, png] : pngs) {
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 means 256
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    put_le16(out, 1);  // colour planes
    put_le16(out, 32);  // bits per pixel
    put_le32(out, static_cast<std::uint32_t>(png.size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& entry : pngs) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

Bytes write_icns(const std::vector<std::pair<int, Bytes>>& pngs) {
  Bytes body;
  for (const auto& [size, png] : pngs) {
    auto [first, last] = icns_types().equal_range(size);
    if (first == last) throw std::runtime_error("no icns element holds " + std::to_string(size) + " pixels");
    for (auto type = first; type != last; ++type) {
      body.insert(body.end(), type->second.begin(), type->second.end());
      // The element length counts its 4-byte type and 4-byte length field as well as the PNG.
      put_be32(body, static_cast<std::uint32_t>(8 + png.size()));
      body.insert(body.end(), png.begin(), png.end());
    }
  }
  Bytes out{'i', 'c', 'n', 's'};
  // The file length likewise includes the 8-byte icns header.
  put_be32(out, static_cast<std::uint32_t>(8 + body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<std::vector<Bytes>> read_ico(const Bytes& file, std::string& error) {
  if (file.size() < 6 || le16(file, 0) != 0 || le16(file, 2) != 1) {
    error = "not an icon file";
    return std::nullopt;
  }
  const std::size_t count = le16(file, 4);
  if (file.size() < 6 + 16 * count) {
    error = "truncated directory";
    return std::nullopt;
  }
  std::vector<Bytes> images;
  for (std::size_t i = 0; i < count; ++i) {
    // Within each 16-byte record the image length sits at byte 8 and its offset at byte 12.
    const std::size_t length = le32(file, 6 + 16 * i + 8);
    const std::size_t offset = le32(file, 6 + 16 * i + 12);
    // Checked in this order so that offset + length is never computed where it could overflow or
    // pass the end.
    if (offset > file.size() || length > file.size() - offset) {
      error = "entry outside the file";
      return std::nullopt;
    }
    images.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(offset),
                        file.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  return images;
}

std::optional<std::vector<Bytes>> read_icns(const Bytes& file, std::string& error) {
  // The declared length must equal the file size exactly, not merely fit within it.
  if (file.size() < 8 || std::string(file.begin(), file.begin() + 4) != "icns" || be32(file, 4) != file.size()) {
    error = "not an icns file";
    return std::nullopt;
  }
  std::vector<Bytes> images;
  for (std::size_t at = 8; at < file.size();) {
    if (file.size() - at < 8) {
      error = "truncated element";
      return std::nullopt;
    }
    const std::size_t length = be32(file, at + 4);
    // A length under 8 would also keep `at` from advancing, looping forever.
    if (length < 8 || length > file.size() - at) {
      error = "element outside the file";
      return std::nullopt;
    }
    // Every element's payload is returned, whatever its type.
    images.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        file.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return images;
}

}  // namespace orvel::buildgen
