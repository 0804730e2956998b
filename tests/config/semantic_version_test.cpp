/*
 * Checks SemanticVersion::parse, to_string and ordering together: every accepted text must print
 * back exactly as written, malformed texts must be refused, and a ladder of versions must compare
 * strictly ascending, with build metadata ignored by equality.
 */
#include "config/semantic_version.h"

#include <gtest/gtest.h>

namespace orvel::config {
namespace {

// Parses text the caller expects to be valid; on failure it records a test failure naming the text
// and message and returns a default SemanticVersion, so the caller never reads value() from an
// error.
SemanticVersion v(std::string_view text) {
  auto parsed = SemanticVersion::parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().message);
  return parsed.ok() ? parsed.value() : SemanticVersion{};
}

TEST(SemanticVersion, ParsesAndPrintsInTheUsualForm) {
  // The last case is the largest 64-bit unsigned value; the refusal list below adds one to it and
  // expects overflow to be rejected.
  for (const char* text : {"1.0.0", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                           "1.0.0-x-y-z.--", "18446744073709551615.0.0"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
  const SemanticVersion parsed = v("2.1.3-rc.1+build.5");
  EXPECT_EQ(parsed.major, 2u);
  EXPECT_EQ(parsed.minor, 1u);
  EXPECT_EQ(parsed.patch, 3u);
  EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed.build, (std::vector<std::string>{"build", "5"}));
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "v1.0.0", "1.0.0-", "1.0.0+",
                           "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", " 1.0.0", "1.0.0 ", "-1.0.0",
                           "18446744073709551616.0.0", "1.0.0-beta+exp+more"}) {
    EXPECT_FALSE(SemanticVersion::parse(text).ok()) << text;
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each entry must be less than the next: all-digit identifiers compare as numbers (beta.2 before
  // beta.11), and a release sorts after its own pre-releases (rc.1 before 1.0.0).
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_EQ(v("1.0.0+a"), v("1.0.0+b"));  // build metadata takes no part
}

}  // namespace
}  // namespace orvel::config
