#include "navigation/policy_builder.h"

#include <gtest/gtest.h>

#include "navigation/test_policy.h"
#include "navigation/url_tests.h"

namespace orvel::navigation {
namespace {

using testing::test_catalogue;
using testing::test_flavour;

Result<NavigationPolicy, std::string> policy_with(std::vector<std::string> origins,
                                                  std::vector<std::string> frames = {}) {
  auto flavour = test_flavour();
  flavour.allowedOrigins = std::move(origins);
  flavour.frameSources = std::move(frames);
  return build_navigation_policy(flavour, test_catalogue());
}

std::string parser_complaint(const std::string& text) {
  auto parsed = url::Url::parse(text);
  return parsed ? "<parses>" : parsed.error().description;
}

TEST(AllowedOrigins, WrittenFormsReduceToTheSameOrigin) {
  const auto expected = url::Origin::tuple("https", "doctor.orvel.example", 443);
  for (const char* entry : {"https://doctor.orvel.example", "https://doctor.orvel.example/",
                            "https://doctor.orvel.example:443/", "HTTPS://Doctor.ORVEL.example",
                            "https://doctor.orvel.example/#top", "https://nurse:secret@doctor.orvel.example/"}) {
    SCOPED_TRACE(entry);
    auto policy = policy_with({entry});
    ASSERT_TRUE(policy.ok()) << policy.error();
    ASSERT_EQ(policy->allowed_origins.size(), 1u);
    EXPECT_EQ(policy->allowed_origins[0], expected);
  }
}

TEST(AllowedOrigins, OtherPortIsKeptAndOrderIsKept) {
  auto policy = policy_with({"https://doctor.orvel.example:8443", "http://localhost:5173/"});
  ASSERT_TRUE(policy.ok()) << policy.error();
  ASSERT_EQ(policy->allowed_origins.size(), 2u);
  EXPECT_EQ(policy->allowed_origins[0], url::Origin::tuple("https", "doctor.orvel.example", 8443));
  EXPECT_EQ(policy->allowed_origins[1], url::Origin::tuple("http", "localhost", 5173));
}

TEST(AllowedOrigins, OpaqueOriginIsAcceptedButMatchesNoPage) {
  auto policy = policy_with({"file:///"});
  ASSERT_TRUE(policy.ok()) << policy.error();
  for (const char* page : {"file:///", "file:///index.html"}) {
    EXPECT_FALSE(is_allowed_origin(policy->allowed_origins, url::Url::parse(page).value())) << page;
  }
}

TEST(PolicyErrors, FirstErrorWinsWithItsExactText) {
  struct Case {
    std::vector<std::string> origins;
    std::vector<std::string> frames;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, {}, "a flavour needs its portal origin"},
      {{}, {"::bad"}, "a flavour needs its portal origin"},
      {{"doctor.orvel.example"}, {}, "bad origin doctor.orvel.example: " + parser_complaint("doctor.orvel.example")},
      {{"https://doctor.orvel.example/app"}, {}, "an allowed origin is an origin only: https://doctor.orvel.example/app"},
      {{"https://doctor.orvel.example/?"}, {}, "an allowed origin is an origin only: https://doctor.orvel.example/?"},
      {{"https://doctor.orvel.example?x=1"}, {}, "an allowed origin is an origin only: https://doctor.orvel.example?x=1"},
      // Entries are checked one after another: a later bad entry is still reported...
      {{"https://doctor.orvel.example", "https://[::1"}, {}, "bad origin https://[::1: " + parser_complaint("https://[::1")},
      // ...and an earlier one wins over a later one of another kind.
      {{"https://doctor.orvel.example/x", "nope"}, {}, "an allowed origin is an origin only: https://doctor.orvel.example/x"},
      {{"nope"}, {"also bad"}, "bad origin nope: " + parser_complaint("nope")},
      {{"https://doctor.orvel.example"}, {"https://maps.example.org/", "embed.html"},
       "bad frame source embed.html: " + parser_complaint("embed.html")},
  };
  for (const auto& c : cases) {
    auto policy = policy_with(c.origins, c.frames);
    ASSERT_FALSE(policy.ok()) << c.error;
    EXPECT_EQ(policy.error(), c.error);
  }
}

TEST(PolicyErrors, ParserComplaintForAMissingSchemeIsAboutBaseLessRelativeUrls) {
  auto policy = policy_with({"doctor.orvel.example"});
  ASSERT_FALSE(policy.ok());
  EXPECT_NE(policy.error().find("relative"), std::string::npos) << policy.error();
}

TEST(FrameSources, EmptyListStaysEmptyAndEntriesAreStoredWhole) {
  auto empty = parse_frame_sources({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  auto frames = parse_frame_sources({testing::kFrameSource, "https://maps.example.org/a?b#c"});
  ASSERT_TRUE(frames.ok()) << frames.error();
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0].href(), testing::kFrameSource);
  EXPECT_EQ((*frames)[1].query(), "b");
  EXPECT_EQ((*frames)[1].fragment(), "c");
}

TEST(DocumentHosts, OnlyAsciiLettersAreLowered) {
  EXPECT_EQ(lowercase_hosts({"Storage.ORVEL-Files.example", "\xC3\x84rzte.Example", "cdn.example"}),
            (std::vector<std::string>{"storage.orvel-files.example", "\xC3\x84rzte.example", "cdn.example"}));

  auto policy = build_navigation_policy(test_flavour(), test_catalogue());
  ASSERT_TRUE(policy.ok());
  EXPECT_EQ(policy->document_hosts,
            (std::vector<std::string>{"storage.orvel-files.example", "cdn.orvel-files.example"}));
  EXPECT_EQ(policy->document_path_prefix, "/storage/v1/object/");
}

}  // namespace
}  // namespace orvel::navigation
