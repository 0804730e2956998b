#include "url/percent_encoding.h"

#include <array>

namespace orvel::url {
namespace {

constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr bool contains(std::string_view chars, unsigned char c) {
  for (char x : chars) {
    if (static_cast<unsigned char>(x) == c) return true;
  }
  return false;
}

// One byte per ASCII character, bit n set when the character is in EncodeSet n.
constexpr std::array<std::uint8_t, 128> make_table() {
  std::array<std::uint8_t, 128> table{};
  for (unsigned c = 0; c < 128; ++c) {
    const auto u = static_cast<unsigned char>(c);
    const bool c0 = c < 0x20 || c == 0x7F;
    const bool fragment = c0 || contains(" \"<>`", u);
    const bool query = c0 || contains(" \"#<>", u);
    const bool special_query = query || u == '\'';
    const bool path = query || contains("?^`{}", u);
    const bool userinfo = path || contains("/:;=@[\\]^|", u);
    const bool component = userinfo || contains("$%&+,", u);
    const bool form = component || contains("!'()~", u);
    std::uint8_t bits = 0;
    if (c0) bits |= bit(EncodeSet::C0Control);
    if (fragment) bits |= bit(EncodeSet::Fragment);
    if (query) bits |= bit(EncodeSet::Query);
    if (special_query) bits |= bit(EncodeSet::SpecialQuery);
    if (path) bits |= bit(EncodeSet::Path);
    if (userinfo) bits |= bit(EncodeSet::Userinfo);
    if (component) bits |= bit(EncodeSet::Component);
    if (form) bits |= bit(EncodeSet::FormUrlencoded);
    table[c] = bits;
  }
  return table;
}

constexpr std::array<std::uint8_t, 128> kEncodeTable = make_table();
constexpr char kHexUpper[] = "0123456789ABCDEF";

void append_byte_encoded(std::string& out, unsigned char b) {
  const char encoded[3] = {'%', kHexUpper[b >> 4], kHexUpper[b & 0xF]};
  out.append(encoded, 3);
}

bool in_range(std::string_view text, std::size_t pos, unsigned lo, unsigned hi) {
  if (pos >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[pos]);
  return b >= lo && b <= hi;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  return c >= 0x80 || (kEncodeTable[c] & bit(set)) != 0;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The first continuation byte has the narrowed range; the others are plain.
  for (std::size_t i = 1; i <= needed; ++i) {
    const bool ok = i == 1 ? in_range(text, pos + i, lo, hi) : in_range(text, pos + i, 0x80, 0xBF);
    if (!ok) {
      consumed = i;
      return 0;
    }
  }
  consumed = needed + 1;
  return needed + 1;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    if (utf8_sequence_length(text, i, consumed) == 0) return false;
    i += consumed;
  }
  return true;
}

void append_utf8_repaired(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    if (utf8_sequence_length(text, i, consumed) == 0) {
      out.append(text.substr(run, i - run));
      out.append("\xEF\xBF\xBD");
      run = i + consumed;
    }
    i += consumed;
  }
  out.append(text.substr(run));
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  const std::uint8_t mask = bit(set);
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((kEncodeTable[c] & mask) == 0) {
        ++i;
        continue;
      }
      out.append(text.data() + run, i - run);
      append_byte_encoded(out, c);
      run = ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence_length(text, i, consumed);
    if (length == 0) {
      out.append("%EF%BF%BD");
    } else {
      for (std::size_t k = 0; k < length; ++k) append_byte_encoded(out, static_cast<unsigned char>(text[i + k]));
    }
    i += consumed;
    run = i;
  }
  out.append(text.data() + run, n - run);
}

void append_percent_decoded(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
