#pragma once
// Whether bytes are UTF-8: well-formed after the Unicode Standard (no
// overlong forms, no surrogates, nothing above U+10FFFF).
#include <cstddef>
#include <string_view>

namespace orvel {

// Length of the well-formed UTF-8 sequence at text[pos], or 0 when the bytes
// there are not one; `consumed` is then the length of the ill-formed part
// (its maximal subpart), which decodes to one U+FFFD.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& consumed);

bool is_valid_utf8(std::string_view text);

}  // namespace orvel
