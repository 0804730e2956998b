// application/x-www-form-urlencoded, as HTML forms and URLSearchParams use it.
#include "url/percent_encoding.h"
#include "url/url.h"

namespace orvel::url {
namespace {

bool is_kept(unsigned char c) {
  // Only these bytes pass unchanged. ASCII space becomes '+', and every other byte becomes %XX in
  // upper-case hex, including '~' and each byte of a multi-byte UTF-8 character.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_kept(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // For example, 'é' as bytes 0xC3 0xA9 gives "%C3%A9", and '+' itself gives "%2B", so
      // decoding never mistakes it for a space.
      const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
      out.append(encoded, 3);
    }
  }
}

std::string form_decode(std::string_view text) {
  // '+' becomes a space before percent-decoding, so an escaped "%2B" still decodes to '+'.
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  std::string bytes;
  bytes.reserve(plus_as_space.size());
  append_percent_decoded(bytes, plus_as_space);
  // Decoded bytes that are not valid UTF-8 go through append_utf8_repaired rather than being
  // returned as they are.
  if (is_valid_utf8(bytes)) return bytes;
  std::string repaired;
  append_utf8_repaired(repaired, bytes);
  return repaired;
}

}  // namespace

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) out.push_back('&');
    first = false;
    append_form_encoded(out, name);
    out.push_back('=');
    append_form_encoded(out, value);
  }
  return out;
}

FormPairs form_urldecode(std::string_view query) {
  FormPairs pairs;
  std::size_t start = 0;
  // `<=` lets the position after a trailing '&' be visited. Empty sequences from "a&&b" or a
  // trailing '&' are skipped, so an empty query yields no pairs.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view sequence = query.substr(start, end - start);
    if (!sequence.empty()) {
      const std::size_t equals = sequence.find('=');
      const std::string_view name = sequence.substr(0, equals);
      // A sequence without '=' gets an empty value. Only the first '=' splits, so "a=b=c" gives
      // name "a" and value "b=c".
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
      pairs.emplace_back(form_decode(name), form_decode(value));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace orvel::url
