/*
 * Parses and serialises URL hosts. Bracketed text is read as IPv6, and hosts of non-special
 * schemes become opaque hosts. Every other host is treated as a domain: it is lower-cased,
 * percent-decoded and converted through ICU when needed, then re-read as IPv4 when its last label
 * is a number. append_host appends to the caller's string; on several failures the text it already
 * appended stays in `out`. The IPv4 and IPv6 parsers produce numeric values that append_ipv4 and
 * append_ipv6 print in canonical form.
 */
#include "url/host.h"

#include <charconv>
#include <utility>

#include "url/idna.h"
#include "url/percent_encoding.h"

namespace orvel::url {
namespace {

// Opaque hosts are refused only for these bytes. Domains also refuse C0 controls, '%' and DEL
// through is_forbidden_domain_code_point.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Numbers beyond 2^32 are all equally invalid; capping them keeps the
// arithmetic from overflowing on long digit strings.
constexpr std::uint64_t kIpv4Cap = std::uint64_t{1} << 40;

// A "0x" or "0X" prefix means hex, and a leading 0 followed by more characters means octal. So
// "0x1F" is 31, "017" is 15, "09" fails and "0" alone stays decimal. "0x" alone leaves nothing to
// read and yields 0.
bool parse_ipv4_number(std::string_view input, std::uint64_t& value) {
  if (input.empty()) return false;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (char c : input) {
    unsigned digit = 0;
    // Hex letters count only in radix 16, and decimal digits only below the radix, so '8' in an
    // octal number fails.
    if (radix == 16 && is_ascii_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return false;
    }
    value = value * radix + digit;
    if (value > kIpv4Cap) value = kIpv4Cap;
  }
  return true;
}

HostError append_opaque_host(std::string& out, std::string_view input) {
  for (char c : input) {
    // The whole input is checked before anything is appended, so a refused opaque host leaves
    // `out` unchanged.
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return HostError::ForbiddenCodePoint;
  }
  append_percent_encoded(out, input, EncodeSet::C0Control);
  return HostError::None;
}

}  // namespace

// None maps to an empty string. A value outside the enum falls through to "invalid host".
const char* describe(HostError error) {
  switch (error) {
    case HostError::None: return "";
    case HostError::ForbiddenCodePoint: return "forbidden code point in host";
    case HostError::InvalidDomain: return "invalid international domain name";
    case HostError::InvalidIpv4: return "invalid IPv4 address";
    case HostError::InvalidIpv6: return "invalid IPv6 address";
  }
  return "invalid host";
}

HostError append_host(std::string& out, std::string_view input, bool special) {
  // Brackets mean IPv6 for every scheme. "[" alone fails on its length, and "[]" fails because an
  // empty address has no pieces.
  if (!input.empty() && input.front() == '[') {
    Ipv6Address address{};
    if (input.size() < 2 || input.back() != ']' || !parse_ipv6(input.substr(1, input.size() - 2), address)) {
      return HostError::InvalidIpv6;
    }
    append_ipv6(out, address);
    return HostError::None;
  }
  // Hosts of non-special schemes are never lower-cased, decoded or read as IPv4.
  if (!special) return append_opaque_host(out, input);

  const std::size_t start = out.size();
  // Fast path, in place: most hosts are plain ASCII without escapes and only
  // need lower-casing. An ASCII domain never goes through ToASCII, so its
  // "xn--" labels are taken as written; they are checked only when the domain
  // also holds other code points and is converted as a whole.
  out.append(input);
  bool plain = true;
  bool forbidden = false;
  // Lower-cases in place while noting two things: any non-ASCII byte or '%', which needs the slow
  // path, and any forbidden domain byte. For example, "Ex.COM" becomes "ex.com" here and is done.
  for (std::size_t i = start; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    plain &= c < 0x80 && c != '%';
    forbidden |= is_forbidden_domain_code_point(c);
    out[i] = ascii_lower(static_cast<char>(c));
  }
  if (!plain) {
    // The lower-cased copy is dropped, and the host is rebuilt from the decoded input so that
    // escapes take part as the characters they stand for.
    out.resize(start);
    std::string decoded;
    append_percent_decoded(decoded, input);
    // Forbidden code points are looked for after the conversion, not before:
    // "<" and ">" followed by U+0338 compose into valid code points, and
    // full-width forms map onto forbidden ASCII.
    if (is_ascii(decoded)) {
      // A host whose escapes decode to ASCII only is lower-cased without ICU: "EX%41MPLE.com"
      // gives "example.com".
      for (char c : decoded) out.push_back(ascii_lower(c));
    } else if (!is_valid_utf8(decoded) || !append_domain_to_ascii(out, decoded)) {
      return HostError::InvalidDomain;
    }
    forbidden = false;
    for (std::size_t i = start; i < out.size(); ++i) {
      forbidden |= is_forbidden_domain_code_point(static_cast<unsigned char>(out[i]));
    }
  }
  if (forbidden) return HostError::ForbiddenCodePoint;
  // An empty result, such as from an empty special host, is refused.
  if (out.size() == start) return HostError::InvalidDomain;

  const std::string_view ascii = std::string_view(out).substr(start);
  if (ends_in_number(ascii)) {
    std::uint32_t address = 0;
    if (!parse_ipv4(ascii, address)) return HostError::InvalidIpv4;
    out.resize(start);
    append_ipv4(out, address);
  }
  return HostError::None;
}

bool ends_in_number(std::string_view domain) {
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number.
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;  // a lone "." is two empty labels
    domain.remove_suffix(1);
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  std::uint64_t ignored = 0;
  return parse_ipv4_number(last, ignored);
}

bool parse_ipv4(std::string_view input, std::uint32_t& address) {
  // Only one trailing dot is dropped. "1.2.3.4.." keeps one, and its empty last part then fails.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::uint64_t numbers[4] = {};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A fifth part fails before it is parsed. Empty parts, as in "1..2", fail in
    // parse_ipv4_number.
    if (count == 4) return false;
    if (!parse_ipv4_number(part, numbers[count])) return false;
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Every part but the last must fit in one byte. The last part fills the remaining 5 - count
  // bytes.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return false;
  }
  // "192.168.1" has count 3, so limit is 1 << 16 and the value is 1 + (192 << 24) + (168 << 16),
  // that is 192.168.0.1. A single part such as 3232235777 has limit 2^32 and gives 192.168.1.1. A
  // number capped at 2^40 always fails here.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return false;
  std::uint64_t value = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) value += numbers[i] << (8 * (3 - i));
  address = static_cast<std::uint32_t>(value);
  return true;
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    char octet[3];
    // Each octet is at most 255, so three characters always suffice.
    const auto end = std::to_chars(octet, octet + sizeof octet, (address >> shift) & 0xFFu).ptr;
    out.append(octet, static_cast<std::size_t>(end - octet));
    if (shift != 0) out.push_back('.');
  }
}

bool parse_ipv6(std::string_view input, Ipv6Address& address) {
  // The address starts zeroed, so pieces covered by "::" come out as 0.
  address.fill(0);
  const std::size_t n = input.size();
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  int piece = 0;
  int compress = -1;
  // A leading ':' must be half of "::". The compression point is then recorded as piece 1, and a
  // single leading ':' fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return false;
    // A second "::" fails. The first records where the pieces that follow it begin, so they can be
    // moved to the end later.
    if (at(p) == ':') {
      if (compress != -1) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read. A fifth digit is then neither ':', '.' nor the end, so
    // "12345::" fails.
    while (length < 4 && p < n && is_ascii_hex(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return false;
      // The digits just read are re-read as the first decimal number of an embedded IPv4 address.
      // That address needs two free pieces, so it must start at piece 6 or earlier.
      p -= length;
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (p >= n || !is_ascii_digit(input[p])) return false;
        while (p < n && is_ascii_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return false;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return false;
          ++p;
        }
        address[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing ':' fails, as in "1::2:".
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Pieces after "::" are moved to the end. In "1::2", compress is 2 and piece is 3, so the 2 is
    // swapped from index 2 to index 7, giving 1:0:0:0:0:0:0:2.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return false;
  }
  return true;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1;
  // best starts at 1, so a lone zero piece is never compressed. Only a strictly longer run
  // replaces the current one, so on ties the earlier run wins.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  out.push_back('[');
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    const std::uint16_t value = address[static_cast<std::size_t>(i)];
    // Zero pieces after the "::" are skipped until the first non-zero piece. For example,
    // {1,0,0,2,0,0,0,0} compresses at index 4 and prints "[1:0:0:2::]".
    if (ignore_zero && value == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // At index 0 both colons are written; elsewhere the previous piece already wrote one of
      // them.
      out.append(i == 0 ? "::" : ":");
      ignore_zero = true;
      continue;
    }
    char buffer[4];
    // Prints lower-case hex without leading zeros, so 0x00AB prints "ab" and 0 prints "0".
    const auto end = std::to_chars(buffer, buffer + 4, value, 16).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

}  // namespace orvel::url
