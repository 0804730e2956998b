#pragma once
// Decompression of the page's stored Brotli streams.
#include <optional>
#include <string>
#include <string_view>

namespace orvel::assets {

// The decompressed bytes, produced in steps of 4,096 bytes; nullopt when the
// stream is corrupt, truncated or followed by extra bytes.
std::optional<std::string> brotli_decompress(std::string_view stream);

}  // namespace orvel::assets
