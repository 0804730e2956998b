// For many random and mutated URLs: a portal window never loads anything outside
// the policy, a document window nothing but documents and blank pages, and a
// page's request for a new window is never left to the webview.
#include <gtest/gtest.h>

#include "navigation/decision_chains.h"
#include "navigation/decision_test_support.h"
#include "navigation/navigation_oracle.h"
#include "navigation/test_policy.h"
#include "navigation/url_corpus.h"

namespace orvel::navigation {
namespace {

using enum NavigationDecision;

TEST(NavigationProperties, NoChainLetsThroughWhatThePolicyDoesNotList) {
  const auto policy = testing::test_policy();
  testing::UrlCorpus corpus(20250101);
  int parsed_count = 0;
  int allowed_in_portal = 0;
  for (int i = 0; i < 60000; ++i) {
    const std::string text = corpus.next();
    auto parsed = url::Url::parse(text);
    if (!parsed) continue;
    ++parsed_count;
    const url::Url& url = *parsed;

    auto portal = decide_portal_navigation(policy, url);
    if (portal == Allow) {
      ++allowed_in_portal;
      ASSERT_TRUE(testing::oracle::portal_may_show(policy, url)) << text << " -> " << url.href();
    }
    if (portal == OpenDocumentWindow || decide_document_navigation(policy, url) == Allow) {
      ASSERT_TRUE(testing::oracle::document_window_may_show(policy, url)) << text << " -> " << url.href();
    }
    auto new_window = decide_new_window(policy, url);
    ASSERT_NE(new_window, Allow) << text;
    if (new_window == OpenPortalWindow) {
      ASSERT_TRUE(testing::oracle::popup_may_show(policy, url)) << text << " -> " << url.href();
    }
    if (new_window == OpenDocumentWindow) {
      ASSERT_TRUE(testing::oracle::document_window_may_show(policy, url)) << text << " -> " << url.href();
    }
  }
  // The corpus must reach both sides of the policy to mean anything.
  EXPECT_GT(parsed_count, 20000);
  EXPECT_GT(allowed_in_portal, 2000);
}

}  // namespace
}  // namespace orvel::navigation
