#pragma once
// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+".
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvel::config {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::vector<std::string> build;        // dot-separated identifiers; no part of precedence

  static Result<SemanticVersion> parse(std::string_view text);

  // The usual dotted form, e.g. "1.0.0" or "2.1.0-beta.1+exp.sha.5114f85".
  std::string to_string() const;

  // Precedence: numbers, then a release above any of its pre-releases, then
  // the pre-release identifiers in order; build metadata is ignored.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }
};

}  // namespace orvel::config
