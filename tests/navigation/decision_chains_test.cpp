/*
 * Table-driven tests for the three navigation chains (portal page, document window and new window)
 * and for the URL predicates they rest on, all run against one shared test policy. Each row is
 * parsed with `Url::parse` and fed to a chain, which must return the expected
 * `NavigationDecision`. Rows every chain answers alike are kept in `kForeignSchemes` and appended
 * to each chain's table. The final tests call the predicates on their own and check that each one
 * answers only for its own kind of URL.
 */
#include "navigation/decision_chains.h"

#include <gtest/gtest.h>

#include <vector>

#include "navigation/decision_test_support.h"
#include "navigation/test_policy.h"
#include "navigation/url_tests.h"

namespace orvel::navigation {
namespace {

using enum NavigationDecision;

// Takes the chain as a template parameter, so any callable with the `(policy, url)` shape fits.
// Each failure names its URL, and a URL that fails to parse ends the loop through `ASSERT_TRUE`.
template <class Chain>
void expect_rows(Chain chain, const std::vector<DecisionRow>& rows) {
  // One policy is built for the whole table, so every row is decided under the same origins,
  // document prefix and frame pages.
  const auto policy = testing::test_policy();
  for (const auto& row : rows) {
    auto parsed = url::Url::parse(row.url);
    ASSERT_TRUE(parsed.ok()) << row.url << ": " << parsed.error().description;
    EXPECT_EQ(chain(policy, *parsed), row.expected) << row.url;
  }
}

// Rows every chain answers alike: schemes the shell never shows.
const std::vector<DecisionRow> kForeignSchemes = {
    {"mailto:help@orvel.example", OpenExternally},
    {"tel:+8801700000000", OpenExternally},
    {"sms:+8801700000000", OpenExternally},
    {"https://elsewhere.example/page", OpenExternally},
    {"file:///etc/passwd", Block},
    {"data:text/html,<p>hi</p>", Block},
    {"ftp://files.example/report.pdf", Block},
    {"javascript:alert(1)", Block},
    {"ws://doctor.orvel.example/socket", Block},
    {"about:config", Block},
    {"about:BLANK", Block},
};

// The rows here show that the portal origin is matched on scheme, host and port together. Host
// case is ignored, an explicit :443 equals no port, and user info is ignored. Plain http or any
// other port goes outside. A host that only starts with the portal host, or puts it in the
// user-info part, is a different origin.
TEST(PortalNavigationChain, DecidesEveryEdgeCase) {
  // A blob is allowed only when its inner origin is the portal. Any other blob, or one that cannot
  // be parsed, is blocked rather than opened outside. about:blank and about:srcdoc are allowed
  // whatever their query or fragment, but the scheme's path is matched by case, so about:BLANK in
  // the shared rows is blocked.
  std::vector<DecisionRow> rows = {
      // the portal origin, however the URL spells its default port or host
      {"https://doctor.orvel.example/", Allow},
      {"https://doctor.orvel.example:443/patients?id=4#notes", Allow},
      {"https://DOCTOR.Orvel.example/", Allow},
      {"https://nurse:pw@doctor.orvel.example/", Allow},
      {"http://doctor.orvel.example/", OpenExternally},
      {"https://doctor.orvel.example:8443/", OpenExternally},
      {"https://doctor.orvel.example.elsewhere.example/", OpenExternally},
      {"https://doctor.orvel.example@elsewhere.example/", OpenExternally},
      // blobs of the portal only
      {"blob:https://doctor.orvel.example/6d1c9a0e-2f7c-4e52-8a3c-1b9f0f4f1e27", Allow},
      {"blob:https://elsewhere.example/6d1c9a0e-2f7c-4e52-8a3c-1b9f0f4f1e27", Block},
      {"blob:http://doctor.orvel.example/6d1c9a0e", Block},
      {"blob:not a url", Block},
      // blank pages
      {"about:blank", Allow},
      {"about:blank#top", Allow},
      {"about:blank?x=1", Allow},
      {"about:srcdoc", Allow},
      // the shell's own pages, both forms
      {"orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.example&mode=start", Allow},
      {"orvel://localhost:7000/offline.css", Allow},
      {"http://orvel.localhost/index.html", Allow},
      {"https://orvel.localhost/offline.js", Allow},
      {"http://orvel.localhost:8080/index.html", OpenExternally},
      {"orvel://elsewhere/index.html", Block},
      // the listed frame page at any query, not at another path or scheme
      {"https://maps.example.org/export/embed.html?bbox=90.3,23.7", Allow},
      {"https://maps.example.org/export/embed.html?bbox=0,0&layer=H", Allow},
      {"https://maps.example.org/export/embed.html", Allow},
      {"https://maps.example.org/export/embed.html#map=5", Allow},
      {"https://maps.example.org/export/other.html?bbox=90.3,23.7", OpenExternally},
      {"https://maps.example.org/export/embed.html/", OpenExternally},
      {"http://maps.example.org/export/embed.html", OpenExternally},
      // document links
      {"https://storage.orvel-files.example/storage/v1/object/sign/rx/42.pdf?token=abc", OpenDocumentWindow},
      {"https://STORAGE.Orvel-Files.example/storage/v1/object/public/a.png", OpenDocumentWindow},
      {"https://storage.orvel-files.example:443/storage/v1/object/a.pdf", OpenDocumentWindow},
      {"https://cdn.orvel-files.example/storage/v1/object/a.pdf", OpenDocumentWindow},
      {"https://user:pw@storage.orvel-files.example/storage/v1/object/a.pdf#page=2", OpenDocumentWindow},
      {"https://storage.orvel-files.example/storage/v1/object/", OpenDocumentWindow},
      {"https://storage.orvel-files.example:8443/storage/v1/object/a.pdf", OpenExternally},
      {"https://storage.orvel-files.example/storage/v1/object", OpenExternally},
      {"https://storage.orvel-files.example/Storage/v1/object/a.pdf", OpenExternally},
      {"http://storage.orvel-files.example/storage/v1/object/a.pdf", OpenExternally},
      {"https://storage.orvel-files.example.elsewhere.example/storage/v1/object/a.pdf", OpenExternally},
  };
  // Appending the shared rows means each chain is also checked for mail, phone and SMS links and
  // foreign sites (opened outside), and for file, data, ftp, javascript, ws and other about pages
  // (blocked).
  rows.insert(rows.end(), kForeignSchemes.begin(), kForeignSchemes.end());
  expect_rows(decide_portal_navigation, rows);
}

// Unlike the portal chain, this one allows document links and blank pages but blocks the https
// portal, the shell's pages and every blob, including blobs from the document host. The http
// portal and the frame page are opened outside.
TEST(DocumentNavigationChain, ShowsOnlyDocumentsAndBlankPages) {
  std::vector<DecisionRow> rows = {
      {"https://storage.orvel-files.example/storage/v1/object/sign/rx/42.pdf?token=abc", Allow},
      {"https://STORAGE.Orvel-Files.example/storage/v1/object/a.pdf", Allow},
      {"https://storage.orvel-files.example:443/storage/v1/object/a.pdf", Allow},
      {"https://storage.orvel-files.example:8443/storage/v1/object/a.pdf", OpenExternally},
      {"https://storage.orvel-files.example/storage/v1/object", OpenExternally},
      {"https://storage.orvel-files.example/STORAGE/v1/object/a.pdf", OpenExternally},
      {"about:blank", Allow},
      {"about:blank#x", Allow},
      {"about:srcdoc", Allow},
      // the portal, the shell's pages and every blob are refused here
      {"https://doctor.orvel.example/", Block},
      {"https://doctor.orvel.example:443/patients", Block},
      {"http://doctor.orvel.example/", OpenExternally},
      {"orvel://localhost/index.html", Block},
      {"http://orvel.localhost/index.html", Block},
      {"https://orvel.localhost/index.html", Block},
      {"blob:https://doctor.orvel.example/6d1c9a0e", Block},
      {"blob:https://storage.orvel-files.example/6d1c9a0e", Block},
      {"blob:garbage", Block},
      // frame pages are a portal window's matter
      {"https://maps.example.org/export/embed.html?bbox=90.3,23.7", OpenExternally},
  };
  rows.insert(rows.end(), kForeignSchemes.begin(), kForeignSchemes.end());
  expect_rows(decide_document_navigation, rows);
}

// A popup for the portal or one of its blobs becomes a portal window, and a document link becomes
// a document window. Blank pages and shell pages are blocked here, unlike in the portal chain, and
// a document host on port 444 is opened outside.
TEST(NewWindowChain, OpensPopupsOnlyForThePortal) {
  std::vector<DecisionRow> rows = {
      {"https://doctor.orvel.example/print/42", OpenPortalWindow},
      {"https://doctor.orvel.example:443/", OpenPortalWindow},
      {"blob:https://doctor.orvel.example/6d1c9a0e", OpenPortalWindow},
      {"blob:https://elsewhere.example/6d1c9a0e", Block},
      {"http://doctor.orvel.example/", OpenExternally},
      {"https://storage.orvel-files.example/storage/v1/object/a.pdf", OpenDocumentWindow},
      {"https://Storage.orvel-files.example:443/storage/v1/object/a.pdf", OpenDocumentWindow},
      {"https://storage.orvel-files.example:444/storage/v1/object/a.pdf", OpenExternally},
      {"orvel://localhost/index.html", Block},
      {"http://orvel.localhost/index.html", Block},
      {"about:blank", Block},
      {"about:srcdoc", Block},
      {"https://maps.example.org/export/embed.html?bbox=90.3,23.7", OpenExternally},
  };
  rows.insert(rows.end(), kForeignSchemes.begin(), kForeignSchemes.end());
  expect_rows(decide_new_window, rows);
}

// These strings are also what `PrintTo` shows in gtest failure messages.
TEST(NavigationDecision, TextFormIsTheName) {
  EXPECT_EQ(to_string(Allow), "Allow");
  EXPECT_EQ(to_string(OpenPortalWindow), "OpenPortalWindow");
  EXPECT_EQ(to_string(OpenDocumentWindow), "OpenDocumentWindow");
  EXPECT_EQ(to_string(OpenExternally), "OpenExternally");
  EXPECT_EQ(to_string(Block), "Block");
}

// The tests other parts call on their own (downloads, zoom, Reload): each answers
// only for its own kind of URL.
TEST(UrlTests, EachTestAnswersOnlyForItsOwnKind) {
  // One expected result per predicate, in the order the loop below checks them.
  struct Row {
    const char* url;
    bool origin, blob, document, internal, blank;
  };
  // Each row is true for at most one predicate. Among the rows that are true for none: wss on the
  // portal host fails the origin test because the scheme differs. A blob that wraps a document URL
  // is neither a blob of an allowed origin nor a document. orvel.localhost on port 444 and plain
  // localhost are not internal.
  const std::vector<Row> rows = {
      {"https://doctor.orvel.example/a", true, false, false, false, false},
      {"blob:https://doctor.orvel.example/6d1c", false, true, false, false, false},
      {"https://storage.orvel-files.example/storage/v1/object/a.pdf", false, false, true, false, false},
      {"orvel://localhost/index.html", false, false, false, true, false},
      {"https://orvel.localhost/index.html", false, false, false, true, false},
      {"about:srcdoc", false, false, false, false, true},
      {"wss://doctor.orvel.example/", false, false, false, false, false},
      {"blob:https://storage.orvel-files.example/storage/v1/object/a.pdf", false, false, false, false, false},
      {"https://orvel.localhost:444/index.html", false, false, false, false, false},
      {"http://localhost/index.html", false, false, false, false, false},
  };
  // The same test policy as the chains, so these predicates see the same origins and document
  // prefix.
  const auto policy = testing::test_policy();
  for (const auto& row : rows) {
    auto url = url::Url::parse(row.url).value();
    EXPECT_EQ(is_allowed_origin(policy.allowed_origins, url), row.origin) << row.url;
    EXPECT_EQ(is_allowed_blob(policy.allowed_origins, url), row.blob) << row.url;
    EXPECT_EQ(is_document_url(policy, url), row.document) << row.url;
    EXPECT_EQ(is_internal_url(url), row.internal) << row.url;
    EXPECT_EQ(is_blank_page(url), row.blank) << row.url;
  }
}

// The root path "/" is shorter than the document prefix, so it fails. Clearing the prefix, only on
// this local copy of the policy, lets any path on the document host count as a document.
TEST(UrlTests, PrefixLongerThanThePathFailsAndEmptyPrefixTakesAnyPath) {
  auto policy = testing::test_policy();
  auto root = url::Url::parse("https://storage.orvel-files.example/").value();
  EXPECT_FALSE(is_document_url(policy, root));
  policy.document_path_prefix.clear();
  EXPECT_TRUE(is_document_url(policy, root));
}

}  // namespace
}  // namespace orvel::navigation
