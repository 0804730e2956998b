// Any text the webview could hand over: once parsed, a portal window never loads
// what the policy does not list, a document window nothing but documents and
// blank pages, and no request for a new window is left to the webview.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../tests/navigation/navigation_oracle.h"
#include "../tests/navigation/test_policy.h"
#include "navigation/decision_chains.h"

namespace {

using orvel::navigation::NavigationDecision;
namespace oracle = orvel::testing::oracle;

const orvel::navigation::NavigationPolicy& policy() {
  static const auto built = orvel::testing::test_policy();
  return built;
}

void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = orvel::url::Url::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto& url = *parsed;

  auto portal = orvel::navigation::decide_portal_navigation(policy(), url);
  if (portal == NavigationDecision::Allow) require(oracle::portal_may_show(policy(), url));
  if (portal == NavigationDecision::OpenDocumentWindow) require(oracle::document_window_may_show(policy(), url));

  if (orvel::navigation::decide_document_navigation(policy(), url) == NavigationDecision::Allow) {
    require(oracle::document_window_may_show(policy(), url));
  }

  auto new_window = orvel::navigation::decide_new_window(policy(), url);
  require(new_window != NavigationDecision::Allow);
  if (new_window == NavigationDecision::OpenPortalWindow) require(oracle::popup_may_show(policy(), url));
  if (new_window == NavigationDecision::OpenDocumentWindow) require(oracle::document_window_may_show(policy(), url));
  return 0;
}
