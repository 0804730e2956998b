#pragma once
// Percent-encoding and -decoding with the URL Standard's encode sets, and the
// UTF-8 checks they rely on (input bytes are read as UTF-8; a byte sequence
// that is not UTF-8 stands for U+FFFD, as a browser's text would hold it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::url {

// Each set contains the ones before it, except that Fragment and Query are
// separate branches over C0Control.
enum class EncodeSet : std::uint8_t {
  C0Control = 0,
  Fragment = 1,
  Query = 2,
  SpecialQuery = 3,
  Path = 4,
  Userinfo = 5,
  Component = 6,
  FormUrlencoded = 7,
};

// Appends `text` to `out`, percent-encoding every code point in `set`.
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// Whether an ASCII byte is in the set (bytes >= 0x80 always are).
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends the percent-decoding of `text` ("%XX" with two hex digits becomes the byte).
void append_percent_decoded(std::string& out, std::string_view text);

// Length of the well-formed UTF-8 sequence at text[pos], or 0 when the bytes
// there are not one; `consumed` is then the length of the ill-formed part
// (its maximal subpart), which decodes to one U+FFFD.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& consumed);

bool is_valid_utf8(std::string_view text);

// Appends `text` with every ill-formed UTF-8 part replaced by U+FFFD.
void append_utf8_repaired(std::string& out, std::string_view text);

inline bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }
inline int hex_value(char c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace orvel::url
