#pragma once
// Versions as the update feed writes them, and the order in which a release
// counts as newer than the running program.
#include <compare>
#include <string_view>

#include "common/result.h"
#include "config/semantic_version.h"

namespace orvel::updates {

// Removes every leading "v".
std::string_view without_leading_v(std::string_view text);

// A semantic version after any leading "v" characters.
Result<config::SemanticVersion> parse_release_version(std::string_view text);

// Semantic-version precedence, then build metadata as the last tie-break:
// none below any, then identifier by identifier (numeric below alphanumeric;
// numeric ones by value, then fewer leading zeros first; alphanumeric ones in
// ASCII order), a shorter list first.
std::strong_ordering compare_releases(const config::SemanticVersion& a, const config::SemanticVersion& b);

// Equal in every part, build metadata included.
bool same_release(const config::SemanticVersion& a, const config::SemanticVersion& b);

}  // namespace orvel::updates
