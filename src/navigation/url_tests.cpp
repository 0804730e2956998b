#include "navigation/url_tests.h"

#include <algorithm>

#include "assets/internal_scheme.h"

namespace orvel::navigation {

namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool contains(const std::vector<url::Origin>& origins, const url::Origin& origin) {
  // Opaque origins equal nothing, so a URL without a tuple origin never matches.
  return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

}  // namespace

bool is_allowed_origin(const std::vector<url::Origin>& allowed_origins, const url::Url& url) {
  return is_web_scheme(url.scheme()) && contains(allowed_origins, url.origin());
}

bool is_allowed_blob(const std::vector<url::Origin>& allowed_origins, const url::Url& url) {
  return url.scheme() == "blob" && contains(allowed_origins, url.origin());
}

bool is_document_url(const NavigationPolicy& policy, const url::Url& url) {
  if (url.scheme() != "https" || url.port().has_value()) return false;
  auto host = url.host();
  if (!host) return false;
  if (std::find(policy.document_hosts.begin(), policy.document_hosts.end(), *host) == policy.document_hosts.end()) {
    return false;
  }
  return url.path().starts_with(policy.document_path_prefix);
}

bool is_internal_url(const url::Url& url) {
  auto host = url.host();
  if (!host) return false;
  if (is_web_scheme(url.scheme())) return *host == assets::kInternalHttpHost && !url.port().has_value();
  return url.scheme() == assets::kInternalScheme && *host == assets::kInternalHost;
}

bool is_blank_page(const url::Url& url) {
  return url.scheme() == "about" && (url.path() == "blank" || url.path() == "srcdoc");
}

bool matches_frame_source(const std::vector<url::Url>& frame_sources, const url::Url& url) {
  if (frame_sources.empty()) return false;
  const auto origin = url.origin();
  return std::any_of(frame_sources.begin(), frame_sources.end(), [&](const url::Url& source) {
    return source.origin() == origin && source.path() == url.path();
  });
}

NavigationDecision external_or_block(const url::Url& url) {
  bool listed = std::find(EXTERNAL_SCHEMES.begin(), EXTERNAL_SCHEMES.end(), url.scheme()) != EXTERNAL_SCHEMES.end();
  return listed ? NavigationDecision::OpenExternally : NavigationDecision::Block;
}

}  // namespace orvel::navigation
