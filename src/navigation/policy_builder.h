#pragma once
// Builds an edition's navigation policy once at start, so that every decision
// later compares against ready, parsed values.
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/result.h"
#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace orvel::navigation {

// The policy of `flavour` with the catalogue's document hosts and prefix, or the
// first error met: "a flavour needs its portal origin", "bad origin {}: {}",
// "an allowed origin is an origin only: {}" or "bad frame source {}: {}".
Result<NavigationPolicy, std::string> build_navigation_policy(const catalogue::Flavour& flavour,
                                                              const catalogue::Catalogue& catalogue);

// Every entry parsed as an absolute URL, in order; the error of the first one that fails.
Result<std::vector<url::Url>, std::string> parse_frame_sources(const std::vector<std::string>& sources);

// One frame source, or "bad frame source {}: {}".
Result<url::Url, std::string> next_frame_source(const std::string& source);

// The texts with A to Z replaced by a to z; every other byte kept.
std::vector<std::string> lowercase_hosts(const std::vector<std::string>& hosts);

}  // namespace orvel::navigation
