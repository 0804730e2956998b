#include "navigation/decision_chains.h"

#include "navigation/url_tests.h"

namespace orvel::navigation {

NavigationDecision decide_portal_navigation(const NavigationPolicy& policy, const url::Url& url) {
  using enum NavigationDecision;
  if (is_blank_page(url)) return Allow;
  if (is_allowed_origin(policy.allowed_origins, url)) return Allow;
  if (is_allowed_blob(policy.allowed_origins, url)) return Allow;
  if (is_internal_url(url)) return Allow;
  if (matches_frame_source(policy.frame_sources, url)) return Allow;
  if (is_document_url(policy, url)) return OpenDocumentWindow;
  return external_or_block(url);
}

NavigationDecision decide_document_navigation(const NavigationPolicy& policy, const url::Url& url) {
  using enum NavigationDecision;
  if (is_blank_page(url)) return Allow;
  if (is_document_url(policy, url)) return Allow;
  // A document window shows documents only: a link back to the portal, the
  // shell's own pages or any blob must not turn it into a second portal window.
  if (is_allowed_origin(policy.allowed_origins, url)) return Block;
  if (is_internal_url(url)) return Block;
  if (url.scheme() == "blob") return Block;
  return external_or_block(url);
}

NavigationDecision decide_new_window(const NavigationPolicy& policy, const url::Url& url) {
  using enum NavigationDecision;
  if (is_allowed_origin(policy.allowed_origins, url)) return OpenPortalWindow;
  if (is_allowed_blob(policy.allowed_origins, url)) return OpenPortalWindow;
  if (is_document_url(policy, url)) return OpenDocumentWindow;
  if (is_internal_url(url)) return Block;
  if (is_blank_page(url)) return Block;
  return external_or_block(url);
}

}  // namespace orvel::navigation
