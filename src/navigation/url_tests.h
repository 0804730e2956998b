#pragma once
// The tests every navigation, new-window request, page load and download is
// judged by. Each compares parsed URL parts byte for byte with the policy.
#include <array>
#include <string_view>
#include <vector>

#include "navigation/navigation_decision.h"
#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace orvel::navigation {

// Schemes handed to the system's default handler, in this order.
inline constexpr std::array<std::string_view, 5> EXTERNAL_SCHEMES{"https", "http", "mailto", "tel", "sms"};

// http or https, and the URL's origin is one of `allowed_origins`.
bool is_allowed_origin(const std::vector<url::Origin>& allowed_origins, const url::Url& url);

// blob, and the origin of the URL the blob URL holds is one of `allowed_origins`.
bool is_allowed_blob(const std::vector<url::Origin>& allowed_origins, const url::Url& url);

// https, no port of its own, a document host, and a path under the document prefix.
bool is_document_url(const NavigationPolicy& policy, const url::Url& url);

// One of the shell's own pages: http(s)://<scheme>.localhost without a port, or
// <scheme>://localhost with any port.
bool is_internal_url(const url::Url& url);

// about:blank or about:srcdoc, whatever the query and fragment.
bool is_blank_page(const url::Url& url);

// The URL's origin and path equal those of a listed frame source (queries and
// fragments ignored on both sides).
bool matches_frame_source(const std::vector<url::Url>& frame_sources, const url::Url& url);

// OpenExternally for the schemes of EXTERNAL_SCHEMES, Block for every other.
NavigationDecision external_or_block(const url::Url& url);

}  // namespace orvel::navigation
