// The parsed parts the shell reads, absent and empty told apart, and the
// failure descriptions start-up and the policy print.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "url/url.h"

namespace orvel::url {
namespace {

Url parsed(std::string_view text, const Url* base = nullptr) {
  auto url = Url::parse(text, base);
  EXPECT_TRUE(url.ok()) << text << ": " << (url.ok() ? "" : url.error().description);
  return std::move(url).value();
}

TEST(UrlParts, PortalUrlInPieces) {
  const Url url = parsed("  HTTPS://Dr:s%20cret@Doctor.Orvel.Health:443/patients/../patients?id=7&q=a b#notes\n");
  EXPECT_EQ(url.href(), "https://Dr:s%20cret@doctor.orvel.health/patients?id=7&q=a%20b#notes");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "Dr");
  EXPECT_EQ(url.password(), "s%20cret");
  EXPECT_EQ(url.host(), "doctor.orvel.health");
  EXPECT_EQ(url.port(), std::nullopt);  // the default port is dropped
  EXPECT_EQ(url.path(), "/patients");
  EXPECT_EQ(url.query(), "id=7&q=a%20b");
  EXPECT_EQ(url.fragment(), "notes");
  EXPECT_TRUE(url.is_special());
  EXPECT_FALSE(url.has_opaque_path());
}

TEST(UrlParts, AbsentAndEmptyDiffer) {
  const Url plain = parsed("https://doctor.orvel.health");
  EXPECT_EQ(plain.path(), "/");
  EXPECT_EQ(plain.query(), std::nullopt);
  EXPECT_EQ(plain.fragment(), std::nullopt);

  const Url empty = parsed("https://doctor.orvel.health/?#");
  EXPECT_EQ(empty.href(), "https://doctor.orvel.health/?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.fragment(), "");

  EXPECT_EQ(parsed("sc://").host(), "");
  EXPECT_EQ(parsed("sc:x").host(), std::nullopt);
  EXPECT_EQ(parsed("file:///tmp/a").host(), "");
  EXPECT_EQ(parsed("https://:@h/").href(), "https://h/");
  EXPECT_EQ(parsed("https://doctor.orvel.health:8443/").port(), 8443);
}

TEST(UrlParts, BlankPagesHaveTheirNameAsOpaquePath) {
  for (const char* text : {"about:blank", "about:srcdoc", "about:blank#top", "ABOUT:blank?x"}) {
    SCOPED_TRACE(text);
    const Url url = parsed(text);
    EXPECT_EQ(url.scheme(), "about");
    EXPECT_TRUE(url.has_opaque_path());
    EXPECT_EQ(url.host(), std::nullopt);
  }
  EXPECT_EQ(parsed("about:blank").path(), "blank");
  EXPECT_EQ(parsed("about:srcdoc").path(), "srcdoc");
  EXPECT_EQ(parsed("about:blank#top").path(), "blank");
  EXPECT_EQ(parsed("about:blank#top").fragment(), "top");
  EXPECT_EQ(parsed("about:Blank").path(), "Blank");
}

TEST(UrlParts, RelativeReferencesAgainstThePortal) {
  const Url base = parsed("https://doctor.orvel.health/patients/7?tab=notes#top");
  EXPECT_EQ(parsed("summary", &base).href(), "https://doctor.orvel.health/patients/summary");
  EXPECT_EQ(parsed("../../..//x", &base).href(), "https://doctor.orvel.health//x");
  EXPECT_EQ(parsed("?tab=files", &base).href(), "https://doctor.orvel.health/patients/7?tab=files");
  EXPECT_EQ(parsed("#bottom", &base).href(), "https://doctor.orvel.health/patients/7?tab=notes#bottom");
  EXPECT_EQ(parsed("//store.orvel.health/x", &base).href(), "https://store.orvel.health/x");
  EXPECT_EQ(parsed("\\\\store.orvel.health\\x", &base).href(), "https://store.orvel.health/x");
  EXPECT_EQ(parsed("", &base).href(), "https://doctor.orvel.health/patients/7?tab=notes");
  EXPECT_EQ(parsed("mailto:care@orvel.health", &base).href(), "mailto:care@orvel.health");
}

TEST(UrlParts, PathText) {
  EXPECT_EQ(path_text(parsed("https://doctor.orvel.health/patients?id=7#notes")), "/patients?id=7#notes");
  EXPECT_EQ(path_text(parsed("https://doctor.orvel.health/a?")), "/a?");
  EXPECT_EQ(path_text(parsed("https://doctor.orvel.health/a#")), "/a#");
  EXPECT_EQ(path_text(parsed("https://doctor.orvel.health")), "/");
  EXPECT_EQ(path_text(parsed("https://doctor.orvel.health/a b?c d#e f")), "/a%20b?c%20d#e%20f");
  EXPECT_EQ(path_text(parsed("about:blank#x")), "blank#x");
  EXPECT_EQ(path_text(parsed("web+demo:/.//not-a-host/")), "//not-a-host/");
}

struct FailureCase {
  const char* input;
  const char* description;
};

class ParseFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ParseFailure, CarriesItsKind) {
  SCOPED_TRACE(GetParam().input);
  const auto url = Url::parse(GetParam().input);
  ASSERT_FALSE(url.ok()) << url->href();
  EXPECT_EQ(url.error().description, GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ParseFailure,
    testing::Values(FailureCase{"doctor.orvel.health", "relative URL without a base"},
                    FailureCase{"/patients", "relative URL without a base"},
                    FailureCase{"", "relative URL without a base"},
                    FailureCase{"https://doctor.orvel.health:65536/", "invalid port number"},
                    FailureCase{"https://doctor.orvel.health:44a/", "invalid port number"},
                    FailureCase{"https://", "empty host"},
                    FailureCase{"https://?q", "empty host"},
                    FailureCase{"https://user@/", "empty host"},
                    FailureCase{"sc://:1/", "empty host"},
                    FailureCase{"https://xn--a.\xC3\x9F/", "invalid international domain name"},
                    FailureCase{"https://\xC2\xAD/", "invalid international domain name"},
                    FailureCase{"https://%FF.example/", "invalid international domain name"},
                    FailureCase{"https://[::1/", "invalid IPv6 address"},
                    FailureCase{"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
                    FailureCase{"https://1.2.3.256/", "invalid IPv4 address"},
                    FailureCase{"https://0x100000000/", "invalid IPv4 address"},
                    FailureCase{"https://doctor orvel.health/", "forbidden code point in host"},
                    FailureCase{"https://a%25b/", "forbidden code point in host"},
                    FailureCase{"https://a%00\xC3\x9F.example/", "forbidden code point in host"},
                    FailureCase{"https://\xEF\xBC\x9A.example/", "forbidden code point in host"},
                    FailureCase{"sc://a<b/", "forbidden code point in host"}));

TEST(UrlParts, RelativeAgainstAnOpaquePathNeedsAFragment) {
  const Url blank = parsed("about:blank");
  EXPECT_EQ(parsed("#x", &blank).href(), "about:blank#x");
  const auto relative = Url::parse("x", &blank);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error().description, "relative URL with a base that has an opaque path");
}

TEST(UrlParts, CopiesShareOneBuffer) {
  const Url url = parsed("https://doctor.orvel.health/patients");
  const Url copy = url;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(&copy.href(), &url.href());
  EXPECT_EQ(copy, url);
}

TEST(UrlParts, InternationalHostsInTheirAsciiForm) {
  // U+3300 SQUARE APAATO maps to four katakana, so the ASCII form of these
  // forty is well longer than their 120 bytes of UTF-8.
  std::string squares;
  std::string katakana;
  for (int i = 0; i < 40; ++i) {
    squares += "\xE3\x8C\x80";
    katakana += "\xE3\x82\xA2\xE3\x83\x91\xE3\x83\xBC\xE3\x83\x88";
  }
  const Url mapped = parsed("https://" + squares + ".example/");
  EXPECT_EQ(mapped.host(), parsed("https://" + katakana + ".example/").host());
  EXPECT_GT(mapped.host()->size(), squares.size() + 50);

  // Percent-encoded UTF-8 is decoded before the conversion; ACE labels beside
  // non-ASCII ones come out lowered.
  EXPECT_EQ(parsed("https://%E0%A6%A1%E0%A6%BE%E0%A6%95.Example/").host(), "xn--p5bx1g.example");
  EXPECT_EQ(parsed("https://XN--ZCA.\xC3\x9F/").host(), "xn--zca.xn--zca");
}

// Run on its own, as ctest runs every test, the threads here are the first to
// convert an international host.
TEST(UrlParts, ParsesTheSameOnManyThreads) {
  const std::vector<std::string> inputs = {"https://doctor.orvel.health/patients?id=7",
                                           "https://B\xC3\xBC" "cher.example/", "http://0x7f.1/",
                                           "blob:https://doctor.orvel.health/uuid", "about:blank"};
  const std::vector<std::string> expected = {
      "https://doctor.orvel.health/patients?id=7 https://doctor.orvel.health",
      "https://xn--bcher-kva.example/ https://xn--bcher-kva.example", "http://127.0.0.1/ http://127.0.0.1",
      "blob:https://doctor.orvel.health/uuid https://doctor.orvel.health", "about:blank null"};
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 500; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          const auto url = Url::parse(inputs[i]);
          if (!url.ok() || url->href() + " " + url->origin().ascii_serialization() != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace orvel::url
