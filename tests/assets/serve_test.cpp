/*
 * Tests serve_asset end to end against the generated page table and small hand-built tables: which
 * file answers a URL, its status, and its headers, including how the Content-Security-Policy
 * header is assembled. page_file reads the expected bytes from the source tree's offline folder,
 * and sha256_source forms a CSP hash source for comparison. directives splits a header on "; "
 * into a set, so checks ignore directive order. In these cases unmatched URLs fall back to the
 * start page, and only the HTML answers carry a policy.
 */
#include "assets/serve.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "assets/page_policy.h"
#include "assets/test_tables.h"

namespace orvel::assets {
namespace {

std::string page_file(const std::string& name) {
  // Binary mode keeps the PNG bytes exact. A file that fails to open reads as an empty string.
  std::ifstream in(std::string(ORVEL_SOURCE_DIR) + "/offline/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // sodium_base64_ENCODED_LEN counts the terminating NUL, so the buffer converts straight to a
  // std::string.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  // Single-quoted 'sha256-…' is the form CSP uses for hash sources.
  return "'sha256-" + std::string(base64) + "'";
}

// The configured directives before serving adds nonces and digests to script-src and style-src.
config::ContentSecurityPolicy page_policy() {
  return {{"base-uri", "'none'"},   {"connect-src", "https://*.orvel.health"},
          {"default-src", "'none'"}, {"form-action", "'none'"},
          {"frame-ancestors", "'none'"}, {"img-src", "'self'"},
          {"script-src", "'self'"},  {"style-src", "'self'"}};
}

// A header compared as the set of its directives, whatever their order.
std::set<std::string> directives(std::string_view header) {
  std::set<std::string> out;
  // Each piece runs up to the next "; ". An empty header yields a set holding one empty string.
  for (std::size_t start = 0; start <= header.size();) {
    const std::size_t end = header.find("; ", start);
    out.emplace(header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    // + 2 skips both the semicolon and the space.
    start = end + 2;
  }
  return out;
}

struct ServeCase {
  const char* url;
  const char* file;  // expected body: this page file
  const char* type;
  // Whether a Content-Security-Policy header is expected.
  bool policy;
};

class ServePage : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServePage, AnswersWithTheFileItsHeadersAndStatus200) {
  const ServeCase& c = GetParam();
  // The last argument is the asking window's origin, which is echoed in
  // Access-Control-Allow-Origin.
  const AssetResponse response = serve_asset(page_asset_table(), page_policy(), c.url, "orvel://localhost");
  EXPECT_EQ(response.status, 200);
  // EXPECT_TRUE on == avoids printing whole bodies, including PNG bytes, on failure.
  EXPECT_TRUE(response.body == page_file(c.file)) << "expected " << c.file;
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "orvel://localhost");
  EXPECT_EQ(response.header("Content-Type"), c.type);
  // Only presence is compared here; the directive contents are checked in the ServePolicy tests.
  EXPECT_EQ(!response.header("Content-Security-Policy").empty(), c.policy);
}

// The cases cover a missing slash, queries, fragments and a percent-encoded dot. "/index" reaches
// index.html through the .html candidate, and folder paths reach it through the start-page
// fallback. They also cover an escape that is not UTF-8 and a URL off the internal origin.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ServePage,
    ::testing::Values(ServeCase{"orvel://localhost/", "index.html", "text/html", true},
                      ServeCase{"orvel://localhost", "index.html", "text/html", true},
                      ServeCase{"orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&mode=start",
                                "index.html", "text/html", true},
                      ServeCase{"orvel://localhost/offline.js?x=1", "offline.js", "text/javascript", false},
                      ServeCase{"orvel://localhost/offline.js#top", "offline.js", "text/javascript", false},
                      ServeCase{"orvel://localhost/index", "index.html", "text/html", true},
                      ServeCase{"orvel://localhost/a/b", "index.html", "text/html", true},
                      ServeCase{"orvel://localhost/a/", "index.html", "text/html", true},
                      ServeCase{"orvel://localhost/offline%2Ecss", "offline.css", "text/css", false},
                      ServeCase{"orvel://localhost/offline.css", "offline.css", "text/css", false},
                      ServeCase{"orvel://localhost/orvel-logo.png", "orvel-logo.png", "image/png", false},
                      // The start page in place of a missing file is labelled as what it is.
                      ServeCase{"orvel://localhost/missing.css", "index.html", "text/html", true},
                      ServeCase{"orvel://localhost/%FF.js", "index.html", "text/html", true},
                      // Not on the internal origin: no path, so the start page.
                      ServeCase{"https://doctor.orvel.health/offline.css", "index.html", "text/html", true}));

TEST(ServePolicy, StartPageCarriesItsDirectivesWithTheScriptDigest) {
  // sodium_init must succeed before sha256_source uses libsodium's hashing.
  ASSERT_GE(sodium_init(), 0);
  const AssetResponse response = serve_asset(page_asset_table(), page_policy(), "orvel://localhost/", "orvel://localhost");
  // script-src gains the digest of offline.js after 'self'.
  EXPECT_EQ(directives(response.header("Content-Security-Policy")),
            (std::set<std::string>{"base-uri 'none'", "connect-src https://*.orvel.health", "default-src 'none'",
                                   "form-action 'none'", "frame-ancestors 'none'", "img-src 'self'",
                                   "script-src 'self' " + sha256_source(page_file("offline.js")),
                                   "style-src 'self'"}));
}

TEST(ServePolicy, AccessControlNamesTheAskingWindowsOrigin) {
  const AssetResponse response =
      serve_asset(page_asset_table(), page_policy(), "orvel://localhost/offline.css", "http://127.0.0.1:8123");
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "http://127.0.0.1:8123");
}

TEST(ServePolicy, DirectiveOrderIsStableInARunAndIrrelevantAcrossPolicies) {
  const AssetTable table = page_asset_table();
  const auto policy = page_policy();
  const std::string first(serve_asset(table, policy, "orvel://localhost/", "orvel://localhost").header("Content-Security-Policy"));
  const std::string second(serve_asset(table, policy, "orvel://localhost/", "orvel://localhost").header("Content-Security-Policy"));
  EXPECT_EQ(first, second);

  // The same directives entered in another order, with room for other bucket
  // layouts, give the same set of directives.
  config::ContentSecurityPolicy reordered(64);
  // The 64 initial buckets give the copy a different bucket layout, so its iteration order may
  // differ from the original's.
  for (auto it = policy.begin(); it != policy.end(); ++it) reordered.emplace(it->first, it->second);
  const std::string other(serve_asset(table, reordered, "orvel://localhost/", "orvel://localhost").header("Content-Security-Policy"));
  EXPECT_EQ(directives(first), directives(other));
}

TEST(ServePolicy, EachNoncePlaceholderGetsItsOwnNonceAheadOfTheDigests) {
  // Both script tags carry the same placeholder text yet must get different nonces. The style
  // placeholder gets its own.
  const std::string page = "<script nonce=\"__ORVEL_SCRIPT_NONCE__\" src=a.js></script>"
                           "<script nonce=\"__ORVEL_SCRIPT_NONCE__\" src=b.js></script>"
                           "<link nonce=\"__ORVEL_STYLE_NONCE__\" rel=stylesheet href=c.css>";
  // The table carries one global script digest, which must follow the nonces in script-src.
  const testing::TestTable files({{"/index.html", testing::brotli(page)}}, {"'sha256-AAAA'"});
  config::ContentSecurityPolicy policy = page_policy();
  policy.erase("script-src");  // created when missing

  const AssetResponse response = serve_asset(files.table(), policy, "orvel://localhost/", "orvel://localhost");

  // Nonces are written as decimal numbers, so the capture holds the digits of each replaced
  // attribute.
  const std::regex nonce_attribute("nonce=\"([0-9]+)\"");
  std::vector<std::string> nonces;
  for (auto it = std::sregex_iterator(response.body.begin(), response.body.end(), nonce_attribute);
       it != std::sregex_iterator(); ++it) {
    nonces.push_back((*it)[1]);
  }
  ASSERT_EQ(nonces.size(), 3u);
  EXPECT_NE(nonces[0], nonces[1]);
  // No placeholder of either kind is left in the body.
  EXPECT_EQ(response.body.find("__ORVEL_"), std::string::npos);
  const auto header = directives(response.header("Content-Security-Policy"));
  // The order within script-src is 'self' first, then the nonces in page order, then the table's
  // digests.
  EXPECT_TRUE(header.count("script-src 'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] + "' 'sha256-AAAA'"));
  EXPECT_TRUE(header.count("style-src 'self' 'nonce-" + nonces[2] + "'"));
  EXPECT_EQ(header.size(), policy.size() + 1);  // script-src made anew
}

TEST(ServePolicy, SelfIsNotRepeatedAndDirectivesWithoutNoncesOrDigestsStayAsConfigured) {
  std::string page = "<p>no placeholders</p>";
  const std::string header = page_policy_header({{"script-src", "https://a.example 'self'"}, {"style-src", "'none'"}},
                                                page, {}, {}, [] { return std::uint64_t{7}; });
  // 'self' already present after another source is not added again, and with no placeholders or
  // digests both directives stay as given.
  EXPECT_EQ(directives(header), (std::set<std::string>{"script-src https://a.example 'self'", "style-src 'none'"}));

  std::string with_nonce = "__ORVEL_SCRIPT_NONCE__";
  const std::string_view digest = "'sha256-BBBB'";
  // The page text is edited in place: the placeholder becomes the bare nonce, here the largest
  // uint64 value printed in full.
  EXPECT_EQ(page_policy_header({{"script-src", "https://a.example 'self'"}}, with_nonce, {&digest, 1}, {},
                               [] { return std::uint64_t{18446744073709551615ULL}; }),
            "script-src https://a.example 'self' 'nonce-18446744073709551615' 'sha256-BBBB'");
  EXPECT_EQ(with_nonce, "18446744073709551615");
}

TEST(ServeLookup, AStreamThatDoesNotDecompressCountsAsMissing) {
  const testing::TestTable files(
      {{"/index.html", testing::brotli("<p>start</p>")},
       {"/broken.css", testing::brotli("body{}").substr(0, 3)},
       {"/broken.html", "not a brotli stream"},
       {"/broken", testing::brotli("fallback through the .html candidate comes after this one")}},
      {});
  const auto serve = [&](const char* url) {
    return serve_asset(files.table(), page_policy(), url, "orvel://localhost");
  };
  // broken.css does not decompress, so lookup moves through the candidates to the start page,
  // which is labelled text/html.
  EXPECT_EQ(serve("orvel://localhost/broken.css").body, "<p>start</p>");
  EXPECT_EQ(serve("orvel://localhost/broken.css").header("Content-Type"), "text/html");
  // "/broken" is tried first and decompresses, so "/broken.html" is never reached.
  EXPECT_EQ(serve("orvel://localhost/broken").body, "fallback through the .html candidate comes after this one");
}

TEST(ServeLookup, ATableWithoutAReadableStartPageAnswers404) {
  // The start page is not a Brotli stream either, so the last candidate fails too and the answer
  // is 404 with an empty body.
  const testing::TestTable files({{"/index.html", "garbage"}}, {});
  const AssetResponse response = serve_asset(files.table(), page_policy(), "orvel://localhost/", "orvel://localhost");
  EXPECT_EQ(response.status, 404);
  EXPECT_TRUE(response.body.empty());
}

}  // namespace
}  // namespace orvel::assets
