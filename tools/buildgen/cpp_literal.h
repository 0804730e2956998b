#pragma once
// Writing bytes and texts into generated C++ source.
#include <string>
#include <string_view>

namespace orvel::buildgen {

// A C++ string literal (concatenated pieces when long) holding exactly `bytes`:
// printable ASCII as is, everything else as three-digit octal escapes, which
// cannot swallow a following digit the way hexadecimal escapes can.
std::string cpp_string_literal(std::string_view bytes, std::size_t bytes_per_line = 0);

// `cpp_string_literal` wrapped as std::string_view{literal, size}, so embedded
// zero bytes keep their place.
std::string cpp_string_view(std::string_view bytes, std::size_t bytes_per_line = 0);

}  // namespace orvel::buildgen
