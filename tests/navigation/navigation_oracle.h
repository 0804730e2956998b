#pragma once
// What each kind of window may show, judged again from the URL's serialised
// text rather than by the decision code, so that the two can check each other.
// Shared by the property test and the fuzz target.
#include <algorithm>
#include <string>
#include <string_view>

#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace orvel::testing::oracle {

// The text with the user name and password of its first authority removed:
// "https://a:b@host/x" -> "https://host/x". Neither takes part in an origin.
inline std::string without_userinfo(std::string_view text) {
  auto start = text.find("://");
  if (start == std::string_view::npos) return std::string(text);
  start += 3;
  auto end = text.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = text.size();
  auto at = text.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, start)) + std::string(text.substr(start + at + 1));
}

// `text` is `head` followed by nothing or by one of `next`.
inline bool starts_as(std::string_view text, std::string_view head, std::string_view next) {
  if (!text.starts_with(head)) return false;
  return text.size() == head.size() || next.find(text[head.size()]) != std::string_view::npos;
}

inline bool is_blank(std::string_view href) {
  return starts_as(href, "about:blank", "?#") || starts_as(href, "about:srcdoc", "?#");
}

inline bool at_origin(std::string_view text, const std::vector<url::Origin>& origins) {
  return std::any_of(origins.begin(), origins.end(), [&](const url::Origin& origin) {
    return !origin.is_opaque() && (origin.scheme() == "http" || origin.scheme() == "https") &&
           text.starts_with(origin.ascii_serialization() + "/");
  });
}

inline bool is_portal_blob(std::string_view href, const std::vector<url::Origin>& origins) {
  if (!href.starts_with("blob:")) return false;
  // A blob's inner URL is kept as written, so it is read as a URL of its own.
  auto inner = url::Url::parse(href.substr(5));
  return inner.ok() && at_origin(without_userinfo(inner->href()), origins);
}

inline bool is_shell_page(std::string_view href) {
  return href.starts_with("http://orvel.localhost/") || href.starts_with("https://orvel.localhost/") ||
         starts_as(href, "orvel://localhost", "/?#:");
}

inline bool is_frame_page(std::string_view text, const std::vector<url::Url>& frames) {
  return std::any_of(frames.begin(), frames.end(), [&](const url::Url& frame) {
    auto origin = frame.origin();
    return !origin.is_opaque() && starts_as(text, origin.ascii_serialization() + std::string(frame.path()), "?#");
  });
}

inline bool is_document(std::string_view text, const navigation::NavigationPolicy& policy) {
  return std::any_of(policy.document_hosts.begin(), policy.document_hosts.end(), [&](const std::string& host) {
    return text.starts_with("https://" + host + policy.document_path_prefix);
  });
}

// May a portal window (main window or popup) load this URL in place?
inline bool portal_may_show(const navigation::NavigationPolicy& policy, const url::Url& url) {
  const std::string text = without_userinfo(url.href());
  return is_blank(url.href()) || at_origin(text, policy.allowed_origins) ||
         is_portal_blob(url.href(), policy.allowed_origins) || is_shell_page(text) ||
         is_frame_page(text, policy.frame_sources);
}

// May a document window load this URL in place?
inline bool document_window_may_show(const navigation::NavigationPolicy& policy, const url::Url& url) {
  return is_blank(url.href()) || is_document(without_userinfo(url.href()), policy);
}

// Is this URL one a new-window request may turn into a portal popup?
inline bool popup_may_show(const navigation::NavigationPolicy& policy, const url::Url& url) {
  return at_origin(without_userinfo(url.href()), policy.allowed_origins) ||
         is_portal_blob(url.href(), policy.allowed_origins);
}

}  // namespace orvel::testing::oracle
