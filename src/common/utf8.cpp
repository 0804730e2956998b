/*
 * Checks UTF-8 well-formedness byte by byte: ASCII bytes pass alone, and every other lead byte
 * goes to utf8_sequence_length, which narrows the first continuation byte's range per lead and
 * rejects a sequence at its first out-of-range byte.
 */
#include "common/utf8.h"

namespace orvel {
namespace {

bool in_range(std::string_view text, std::size_t pos, unsigned lo, unsigned hi) {
  // Past the end counts as out of range, so a sequence cut off by the end of the text fails like a
  // bad byte.
  if (pos >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[pos]);
  return b >= lo && b <= hi;
}

}  // namespace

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
    // C0, C1, F5..FF and lone continuation bytes are never leads, so consumed stays 1.
    return 0;
  }
  // The first continuation byte has the narrowed range; the others are plain.
  for (std::size_t i = 1; i <= needed; ++i) {
    const bool ok = i == 1 ? in_range(text, pos + i, lo, hi) : in_range(text, pos + i, 0x80, 0xBF);
    if (!ok) {
      // E.g. E0 80: lead E0 narrows the next byte to A0..BF, 80 fails at i = 1, so consumed = 1.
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

}  // namespace orvel
