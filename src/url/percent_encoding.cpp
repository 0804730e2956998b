/*
 * Implements the out-of-line percent-encoding helpers by scanning bytes in runs. An unchanged run
 * is appended in one piece only when a byte must be replaced, encoded or decoded, or at the end.
 * Ill-formed UTF-8 becomes U+FFFD: raw bytes when repairing, "%EF%BF%BD" when encoding.
 */
#include "url/percent_encoding.h"

namespace orvel::url {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

void append_byte_encoded(std::string& out, unsigned char b) {
  // High nibble then low nibble, so 0x2F becomes "%2F" and 0xE9 becomes "%E9".
  const char encoded[3] = {'%', kHexUpper[b >> 4], kHexUpper[b & 0xF]};
  out.append(encoded, 3);
}

}  // namespace

void append_utf8_repaired(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    // A zero length marks an ill-formed sequence, and `consumed` still says how many bytes it
    // covers; the pending run is flushed and those bytes become U+FFFD.
    if (utf8_sequence_length(text, i, consumed) == 0) {
      out.append(text.substr(run, i - run));
      out.append("\xEF\xBF\xBD");
      run = i + consumed;
    }
    i += consumed;
  }
  out.append(text.substr(run));
}

std::size_t append_encoded_sequence(std::string& out, std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    append_byte_encoded(out, c);
    return pos + 1;
  }
  std::size_t consumed = 0;
  const std::size_t length = utf8_sequence_length(text, pos, consumed);
  if (length == 0) {
    out.append("%EF%BF%BD");
  } else {
    for (std::size_t k = 0; k < length; ++k) append_byte_encoded(out, static_cast<unsigned char>(text[pos + k]));
  }
  return pos + consumed;
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  append_percent_encoded_until(out, text, 0, set, [](unsigned char) { return false; });
}

void append_percent_decoded(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it stays as text, so "%4g" is copied unchanged while
    // "%41" becomes "A".
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out.append(text.substr(run, i - run));
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
      run = i + 1;
    }
  }
  out.append(text.substr(run));
}

}  // namespace orvel::url
