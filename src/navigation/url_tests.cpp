#include "navigation/url_tests.h"

#include <algorithm>

#include "assets/internal_scheme.h"

namespace orvel::navigation {

namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// Schemes whose origin is the URL's own scheme, host and port.
bool has_tuple_origin(std::string_view scheme) {
  return is_web_scheme(scheme) || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

std::uint16_t effective_port(const url::Url& url) { return url.port().value_or(*url::default_port(url.scheme())); }

// The origin of a URL with a tuple-origin scheme equals `origin`, compared part
// by part so that the check on every navigation allocates nothing.
bool tuple_origin_is(const url::Url& url, const url::Origin& origin) {
  return !origin.is_opaque() && url.scheme() == origin.scheme() && url.host() == origin.host() &&
         effective_port(url) == origin.port();
}

bool same_origin(const url::Url& a, const url::Url& b) {
  if (has_tuple_origin(a.scheme()) && has_tuple_origin(b.scheme())) {
    return a.scheme() == b.scheme() && a.host() == b.host() && effective_port(a) == effective_port(b);
  }
  // Blob URLs take their origin from the URL they hold; opaque origins equal nothing.
  return a.origin() == b.origin();
}

bool contains(const std::vector<url::Origin>& origins, const url::Origin& origin) {
  // Opaque origins equal nothing, so a URL without a tuple origin never matches.
  return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

}  // namespace

bool is_allowed_origin(const std::vector<url::Origin>& allowed_origins, const url::Url& url) {
  if (!is_web_scheme(url.scheme())) return false;
  return std::any_of(allowed_origins.begin(), allowed_origins.end(),
                     [&](const url::Origin& origin) { return tuple_origin_is(url, origin); });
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
  return std::any_of(frame_sources.begin(), frame_sources.end(), [&](const url::Url& source) {
    return source.path() == url.path() && same_origin(source, url);
  });
}

NavigationDecision external_or_block(const url::Url& url) {
  bool listed = std::find(EXTERNAL_SCHEMES.begin(), EXTERNAL_SCHEMES.end(), url.scheme()) != EXTERNAL_SCHEMES.end();
  return listed ? NavigationDecision::OpenExternally : NavigationDecision::Block;
}

}  // namespace orvel::navigation
