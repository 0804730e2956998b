/*
 * Writes raw bytes as C++ source text, either as a quoted literal or as a string_view expression
 * that carries the exact length.
 */
#include "cpp_literal.h"

namespace orvel::buildgen {

std::string cpp_string_literal(std::string_view bytes, std::size_t bytes_per_line) {
  std::string out = "\"";
  std::size_t on_line = 0;
  for (char c : bytes) {
    // on_line counts input bytes, not output characters, and 0 means no breaks. Example: "AB\n" at
    // 2 per line gives "AB"\n    "\012".
    if (bytes_per_line != 0 && on_line == bytes_per_line) {
      out += "\"\n    \"";
      on_line = 0;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f && c != '?') {  // '?' could start a trigraph in old modes
      out += c;
    } else {
      out += '\\';
      out += static_cast<char>('0' + ((byte >> 6) & 7));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
    ++on_line;
  }
  out += '"';
  return out;
}

std::string cpp_string_view(std::string_view bytes, std::size_t bytes_per_line) {
  return "std::string_view{" + cpp_string_literal(bytes, bytes_per_line) + ", " + std::to_string(bytes.size()) + "}";
}

}  // namespace orvel::buildgen
