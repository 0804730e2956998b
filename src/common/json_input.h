#pragma once
// What the JSON event reader would read past without a word: it skips a UTF-8
// byte-order mark at the start and takes a NUL byte for the end of the input,
// so "{...}\0junk" would read as "{...}". Neither is JSON; a reader that must
// take the whole text refuses both before reading.
#include <string_view>

namespace orvel {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Where the first NUL byte of `text` is, if any.
inline std::string_view::size_type first_nul(std::string_view text) { return text.find('\0'); }

// True when the event reader would see every byte of `text` as JSON.
inline bool reader_sees_whole_text(std::string_view text) {
  return !text.starts_with(kUtf8ByteOrderMark) && first_nul(text) == std::string_view::npos;
}

}  // namespace orvel
