/*
 * Turns a flavour's and the catalogue's text entries into a NavigationPolicy, failing with a
 * message on the first entry that does not parse. Allowed origins must parse as bare origins and
 * are reduced to their origin. Frame sources are kept as whole parsed URLs. Document hosts have
 * their ASCII letters lowered, and the path prefix is copied as is.
 */
#include "navigation/policy_builder.h"

namespace orvel::navigation {

namespace {

using PolicyError = Unexpected<std::string>;

Result<url::Origin, std::string> parse_allowed_origin(const std::string& entry) {
  auto parsed = url::Url::parse(entry);
  if (!parsed) return PolicyError{"bad origin " + entry + ": " + parsed.error().description};
  // Only scheme, host and port are kept, so anything that would be silently
  // dropped beyond the root path is a mistake in the catalogue.
  if (parsed->path() != "/" || parsed->query().has_value()) {
    return PolicyError{"an allowed origin is an origin only: " + entry};
  }
  return parsed->origin();
}

}  // namespace

Result<NavigationPolicy, std::string> build_navigation_policy(const catalogue::Flavour& flavour,
                                                              const catalogue::Catalogue& catalogue) {
  // An empty list fails here, which keeps the policy's allowed_origins never empty.
  if (flavour.allowedOrigins.empty()) return PolicyError{"a flavour needs its portal origin"};

  NavigationPolicy policy;
  policy.allowed_origins.reserve(flavour.allowedOrigins.size());
  for (const auto& entry : flavour.allowedOrigins) {
    auto origin = parse_allowed_origin(entry);
    if (!origin) return PolicyError{origin.error()};
    policy.allowed_origins.push_back(std::move(origin).value());
  }

  // One bad frame source fails the whole policy; nothing partial is returned.
  auto frames = parse_frame_sources(flavour.frameSources);
  if (!frames) return PolicyError{frames.error()};
  policy.frame_sources = std::move(frames).value();

  policy.document_hosts = lowercase_hosts(catalogue.documentHosts);
  policy.document_path_prefix = catalogue.documentPathPrefix;
  return policy;
}

// Unlike an allowed origin, a frame source keeps its whole parsed URL, path and query included.
Result<url::Url, std::string> next_frame_source(const std::string& source) {
  auto parsed = url::Url::parse(source);
  if (!parsed) return PolicyError{"bad frame source " + source + ": " + parsed.error().description};
  return std::move(parsed).value();
}

Result<std::vector<url::Url>, std::string> parse_frame_sources(const std::vector<std::string>& sources) {
  std::vector<url::Url> parsed;
  parsed.reserve(sources.size());
  for (const auto& source : sources) {
    auto next = next_frame_source(source);
    if (!next) return PolicyError{next.error()};
    parsed.push_back(std::move(next).value());
  }
  return parsed;
}

std::vector<std::string> lowercase_hosts(const std::vector<std::string>& hosts) {
  std::vector<std::string> lowered;
  lowered.reserve(hosts.size());
  for (auto host : hosts) {
    // Only ASCII letters: the parser writes hosts in ASCII form, and folding
    // other bytes could turn one UTF-8 sequence into another.
    for (char& c : host) {
      // For example, "Docs.Example" becomes "docs.example".
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    lowered.push_back(std::move(host));
  }
  return lowered;
}

}  // namespace orvel::navigation
