#pragma once
// The three decision chains: each tries its tests in order and the first that
// holds gives the decision. Pure functions of the policy and the URL.
#include "navigation/navigation_decision.h"
#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace orvel::navigation {

// A navigation in the main window or a portal popup.
NavigationDecision decide_portal_navigation(const NavigationPolicy& policy, const url::Url& url);

// A navigation in a document window.
NavigationDecision decide_document_navigation(const NavigationPolicy& policy, const url::Url& url);

// A page's request for a new window, from any window. Never Allow.
NavigationDecision decide_new_window(const NavigationPolicy& policy, const url::Url& url);

// The navigation chain of a window of the given mode.
inline NavigationDecision navigation_decision(const NavigationPolicy& policy, const url::Url& url, bool document_mode) {
  return document_mode ? decide_document_navigation(policy, url) : decide_portal_navigation(policy, url);
}

}  // namespace orvel::navigation
