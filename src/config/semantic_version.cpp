/*
 * Parses, prints and orders semantic versions. parse peels the text from the right: build metadata
 * after the first '+', then a pre-release after the first '-' of what remains, then exactly three
 * dot-separated numbers. to_string joins the parts back, and the ordering compares numbers, then
 * release against pre-release, then pre-release identifiers one by one, ignoring build.
 */
#include "config/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace orvel::config {
namespace {

bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Callers check for digits first; "0" on its own has no leading zero.
bool has_leading_zero(std::string_view s) { return s.size() > 1 && s[0] == '0'; }

// Empty parts are kept: "1..2" gives "1", "", "2", and an empty text gives one empty part, which
// is_identifier and is_numeric both refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!is_numeric(s) || has_leading_zero(s)) return false;
  // from_chars reports an error for numbers above 2^64 - 1, so versions with too-large numbers
  // fail here.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  return error == std::errc() && end == s.data() + s.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so longer is larger
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below an alphanumeric one, e.g. "1" < "alpha".
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // Plain byte order, so uppercase sorts first: "Beta" < "alpha".
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  const auto invalid = [&](std::string_view why) {
    std::string message = "\"";
    message.append(text).append("\" is not a semantic version: ").append(why);
    return fail(std::move(message));
  };
  SemanticVersion version;
  std::string_view rest = text;
  // The '+' is split off before any '-' is looked for, so hyphens in build metadata, as in
  // "1.0.0+a-b", stay in the build.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(rest.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return invalid("bad build metadata");
      version.build.emplace_back(part);
    }
    rest = rest.substr(0, plus);
  }
  if (const std::size_t minus = rest.find('-'); minus != std::string_view::npos) {
    for (std::string_view part : split(rest.substr(minus + 1), '.')) {
      // Numeric pre-release parts with leading zeros are refused, e.g. "1.0.0-01"; build parts may
      // keep them.
      if (!is_identifier(part) || (is_numeric(part) && has_leading_zero(part))) return invalid("bad pre-release");
      version.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, minus);
  }
  const auto numbers = split(rest, '.');
  // E.g. "1.2" gives two parts and "01.2.3" has a leading zero; both fail here.
  if (numbers.size() != 3 || !parse_number(numbers[0], version.major) || !parse_number(numbers[1], version.minor) ||
      !parse_number(numbers[2], version.patch)) {
    return invalid("expected MAJOR.MINOR.PATCH");
  }
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text.append("-").append(join(pre_release));
  if (!build.empty()) text.append("+").append(join(build));
  return text;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks its own pre-releases: 1.0.0 > 1.0.0-rc.1.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // When all shared identifiers are equal the longer list ranks higher: 1.0.0-alpha <
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace orvel::config
