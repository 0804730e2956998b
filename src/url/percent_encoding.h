#pragma once
// Percent-encoding and -decoding with the URL Standard's encode sets, and the
// UTF-8 checks they rely on (input bytes are read as UTF-8; a byte sequence
// that is not UTF-8 stands for U+FFFD, as a browser's text would hold it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.h"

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

namespace detail {

constexpr std::uint8_t set_bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr bool one_of(std::string_view chars, unsigned char c) {
  for (char x : chars) {
    if (static_cast<unsigned char>(x) == c) return true;
  }
  return false;
}

// One byte per ASCII character, bit n set when the character is in EncodeSet n.
constexpr std::array<std::uint8_t, 128> make_encode_table() {
  std::array<std::uint8_t, 128> table{};
  for (unsigned c = 0; c < 128; ++c) {
    const auto u = static_cast<unsigned char>(c);
    const bool c0 = c < 0x20 || c == 0x7F;
    const bool fragment = c0 || one_of(" \"<>`", u);
    const bool query = c0 || one_of(" \"#<>", u);
    const bool special_query = query || u == '\'';
    const bool path = query || one_of("?^`{}", u);
    const bool userinfo = path || one_of("/:;=@[\\]^|", u);
    const bool component = userinfo || one_of("$%&+,", u);
    const bool form = component || one_of("!'()~", u);
    std::uint8_t bits = 0;
    if (c0) bits |= set_bit(EncodeSet::C0Control);
    if (fragment) bits |= set_bit(EncodeSet::Fragment);
    if (query) bits |= set_bit(EncodeSet::Query);
    if (special_query) bits |= set_bit(EncodeSet::SpecialQuery);
    if (path) bits |= set_bit(EncodeSet::Path);
    if (userinfo) bits |= set_bit(EncodeSet::Userinfo);
    if (component) bits |= set_bit(EncodeSet::Component);
    if (form) bits |= set_bit(EncodeSet::FormUrlencoded);
    table[c] = bits;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 128> kEncodeTable = make_encode_table();

}  // namespace detail

// Whether a byte is in the set (bytes >= 0x80 always are).
inline bool in_encode_set(unsigned char c, EncodeSet set) {
  return c >= 0x80 || (detail::kEncodeTable[c] & detail::set_bit(set)) != 0;
}

// Appends the UTF-8 sequence at text[pos] percent-encoded (U+FFFD for an
// ill-formed one) and returns the position after it.
std::size_t append_encoded_sequence(std::string& out, std::string_view text, std::size_t pos);

// Like append_percent_encoded from `pos` up to the first ASCII byte for which
// `stop` holds (or the end), in one pass; returns where it stopped.
template <class Stop>
std::size_t append_percent_encoded_until(std::string& out, std::string_view text, std::size_t pos, EncodeSet set,
                                         Stop stop) {
  std::size_t run = pos;
  const std::size_t n = text.size();
  while (pos < n) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (stop(c)) break;
      if (!in_encode_set(c, set)) {
        ++pos;
        continue;
      }
    }
    out.append(text.data() + run, pos - run);
    pos = append_encoded_sequence(out, text, pos);
    run = pos;
  }
  out.append(text.data() + run, pos - run);
  return pos;
}

// Appends the percent-decoding of `text` ("%XX" with two hex digits becomes the byte).
void append_percent_decoded(std::string& out, std::string_view text);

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
