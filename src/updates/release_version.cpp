/*
 * Parses feed versions and orders releases. compare_releases defers to the SemanticVersion
 * ordering, and only on a tie compares build metadata, identifier by identifier, through
 * compare_build_identifier. same_release is equality under that same order.
 */
#include "updates/release_version.h"

#include <algorithm>

namespace orvel::updates {
namespace {

// Empty text is not numeric, so an empty identifier compares as alphanumeric.
bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  if (!a_numeric) return a.compare(b) <=> 0;
  // Build identifiers may carry leading zeros and any number of digits.
  const std::string_view a_digits = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view b_digits = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (a_digits.size() != b_digits.size()) return a_digits.size() <=> b_digits.size();
  if (auto c = a_digits.compare(b_digits) <=> 0; c != 0) return c;
  return a.size() <=> b.size();  // fewer leading zeros first
}

}  // namespace

// "vv1.2.0" becomes "1.2.0"; text made only of "v" becomes empty.
std::string_view without_leading_v(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of('v'), text.size()));
}

Result<config::SemanticVersion> parse_release_version(std::string_view text) {
  return config::SemanticVersion::parse(without_leading_v(text));
}

std::strong_ordering compare_releases(const config::SemanticVersion& a, const config::SemanticVersion& b) {
  if (auto c = a <=> b; c != 0) return c;
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  for (std::size_t i = 0; i < std::min(a.build.size(), b.build.size()); ++i) {
    if (auto c = compare_build_identifier(a.build[i], b.build[i]); c != 0) return c;
  }
  return a.build.size() <=> b.build.size();
}

bool same_release(const config::SemanticVersion& a, const config::SemanticVersion& b) {
  return compare_releases(a, b) == 0;
}

}  // namespace orvel::updates
