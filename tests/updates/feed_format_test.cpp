// The update feed's formats: release versions and their order, dates, the
// manifest in both of its shapes, endpoint placeholders and the bundle path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updates/manifest.h"
#include "updates/release_version.h"
#include "updates/rfc3339.h"
#include "updates/update_checker.h"

namespace orvel::updates {
namespace {

using nlohmann::json;

// Parses and unwraps with value(), so this helper suits only texts meant to parse. A failed parse
// surfaces from value() rather than as a test assertion.
config::SemanticVersion version(std::string_view text) { return parse_release_version(text).value(); }

// Each pair must compare strictly lower one way and strictly higher the other way, so a comparison
// that returns zero or is not antisymmetric fails. The last case holds identifiers too long for a
// 64-bit integer, so they cannot be ordered by converting them to one.
TEST(ReleaseVersion, OrdersByPrecedenceThenBuildMetadata) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  // The unlabelled prerelease cases follow precedence rules. A prerelease ranks below its release,
  // and a longer identifier list ranks above its prefix. Numeric identifiers compare by value: "2"
  // and "11" compared as text would order the other way.
  const Case cases[] = {
      {"1.0.0", "1.0.0+2"},                 // any build metadata ranks above none
      {"1.0.0+2", "1.0.0+10"},              // numeric identifiers by value
      {"1.0.0+010", "1.0.0+10a"},           // numeric below alphanumeric
      {"1.0.0+10", "1.0.0+010"},            // equal value: fewer leading zeros first
      {"1.0.0+abc", "1.0.0+abd"},           // alphanumeric in ASCII order
      {"1.0.0+a", "1.0.0+a.1"},             // a shorter list first
      {"1.0.0+999", "1.0.1"},               // precedence before build metadata
      {"1.0.0-beta.11", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0+99999999999999999999998", "1.0.0+99999999999999999999999"},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    EXPECT_TRUE(compare_releases(version(c.lower), version(c.higher)) < 0);
    EXPECT_TRUE(compare_releases(version(c.higher), version(c.lower)) > 0);
  }
  // same_release ignores a leading v but counts build metadata, so the same version with and
  // without "+build.5" is two releases.
  EXPECT_TRUE(same_release(version("1.2.0+build.5"), version("v1.2.0+build.5")));
  EXPECT_FALSE(same_release(version("1.2.0+build.5"), version("1.2.0")));
}

// Any number of lowercase v's is stripped, and to_string prints the version without them. An
// uppercase V is kept and makes the text fail, as do a missing patch number and the empty text.
TEST(ReleaseVersion, LeadingVsAreRemovedBeforeParsing) {
  EXPECT_EQ(version("v1.2.0").to_string(), "1.2.0");
  EXPECT_EQ(version("vv1.3.0-beta.1").to_string(), "1.3.0-beta.1");
  EXPECT_FALSE(parse_release_version("V1.2.0"));
  EXPECT_FALSE(parse_release_version("1.2"));
  EXPECT_FALSE(parse_release_version(""));
}

// The accepted forms cover lowercase t and z, a space between date and time, a leap second,
// fractional seconds and a negative zero offset. The refused forms cover a bare date, a leap day
// outside a leap year, month 13, hour 24, a missing offset, an empty fraction, an offset without a
// colon, trailing space and free text.
TEST(Rfc3339, AcceptsDateTimesAndRefusesTheRest) {
  for (const char* good : {"2025-03-01T12:00:00Z", "2024-02-29T23:59:60.123+05:30", "2025-03-01t12:00:00z",
                           "2025-03-01 12:00:00-00:00", "2025-12-31T00:00:00.5Z"}) {
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  }
  for (const char* bad : {"2025-03-01", "2025-02-29T12:00:00Z", "2025-13-01T12:00:00Z", "2025-03-01T24:00:00Z",
                          "2025-03-01T12:00:00", "2025-03-01T12:00:00.Z", "2025-03-01T12:00:00+0530",
                          "2025-03-01T12:00:00Z ", "March 1, 2025"}) {
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
  }
}

// One valid platform entry with a URL and a signature, reused wherever a test needs an entry that
// reads.
const json kEntry = {{"url", "https://cdn.example.net/Orvel.app.tar.gz"}, {"signature", "c2ln"}};

// An unknown key is ignored rather than refused, a leading v is dropped from the version, and
// pub_date keeps its text as given.
TEST(Manifest, ReadsTheObjectForm) {
  const json value = {{"version", "v1.2.0"},
                      {"notes", "Faster start"},
                      {"pub_date", "2025-03-01T12:00:00Z"},
                      {"platforms", {{"darwin-x86_64", kEntry}, {"linux-x86_64", kEntry}}},
                      {"unknown", 7}};
  auto manifest = read_manifest(value);
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "1.2.0");
  EXPECT_EQ(manifest->notes, "Faster start");
  EXPECT_EQ(manifest->pub_date, "2025-03-01T12:00:00Z");
  ASSERT_TRUE(manifest->platforms);
  EXPECT_EQ(manifest->platforms->size(), 2u);
}

TEST(Manifest, ReadsTheSixValueListAndTheNameAlias) {
  // In the list form the version comes first, the URL fifth and the signature sixth, with nulls
  // between. The five-value list lacking a signature is refused.
  auto listed = read_manifest(json::array({"1.4.0", nullptr, nullptr, nullptr, "https://a.example/x.tar.gz", "c2ln"}));
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(listed->version.to_string(), "1.4.0");
  EXPECT_EQ(listed->url, "https://a.example/x.tar.gz");
  EXPECT_FALSE(read_manifest(json::array({"1.4.0", nullptr, nullptr, nullptr, "https://a.example/x.tar.gz"})));

  // An object may give its version under "name" instead of "version".
  auto named = read_manifest({{"name", "1.5.0"}, {"url", "https://a.example/x.tar.gz"}, {"signature", "c2ln"}});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->version.to_string(), "1.5.0");
}

TEST(Manifest, RefusesMissingOrMalformedValues) {
  const json base = {{"version", "1.2.0"}, {"url", "https://a.example/x.tar.gz"}, {"signature", "c2ln"}};
  // Each change is applied to a fresh copy of a manifest that reads, so every refusal comes from
  // that one key. The changes give wrong types, a version lacking a part, a date that is not RFC
  // 3339, a URL that does not parse, missing required values, platforms given as an array, and an
  // entry without a signature.
  const std::vector<std::pair<std::string, json>> changes = {
      {"version", nullptr},
      {"version", "1.2"},
      {"version", 12},
      {"notes", 5},
      {"pub_date", "yesterday"},
      {"url", "not a url"},
      {"url", nullptr},  // required without platforms
      {"signature", nullptr},
      {"platforms", json::array()},
      {"platforms", {{"darwin-x86_64", {{"url", "https://a.example/x"}}}}},  // an entry without signature
  };
  for (const auto& [key, replacement] : changes) {
    json value = base;
    value[key] = replacement;
    EXPECT_FALSE(read_manifest(value)) << key << " = " << replacement.dump();
  }
  json with_platforms = {{"version", "1.2.0"}, {"platforms", {{"darwin-x86_64", kEntry}}}};
  EXPECT_TRUE(read_manifest(with_platforms));  // url and signature may then be absent
  // A bare JSON string is neither of the two shapes.
  EXPECT_FALSE(read_manifest("1.2.0"));
}

// The checker's target here is darwin-x86_64, as the endpoint test shows.
TEST(Manifest, ChoosesTheAppEntryThenThePlainOneAndPrefersPlatformsOverUrl) {
  json value = {{"version", "1.2.0"},
                {"url", "https://top.example/top.tar.gz"},
                {"signature", "dG9w"},
                {"platforms",
                 {{"darwin-x86_64", {{"url", "https://plain.example/a.tar.gz"}, {"signature", "cGxhaW4="}}}}}};
  // With only the plain entry present, that entry wins over the top-level URL.
  auto chosen = choose_download(read_manifest(value).value());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->url, "https://plain.example/a.tar.gz");

  // A "-app" entry for the same target takes precedence over the plain one.
  value["platforms"]["darwin-x86_64-app"] = {{"url", "https://app.example/a.tar.gz"}, {"signature", "YXBw"}};
  EXPECT_EQ(choose_download(read_manifest(value).value())->url, "https://app.example/a.tar.gz");

  // Platforms that name only other targets yield nothing, even though a top-level URL exists.
  value["platforms"] = {{"windows-x86_64", kEntry}, {"linux-x86_64", kEntry}};
  EXPECT_FALSE(choose_download(read_manifest(value).value()));

  // The top-level URL is used only when platforms is absent altogether.
  value.erase("platforms");
  EXPECT_EQ(choose_download(read_manifest(value).value())->url, "https://top.example/top.tar.gz");
}

// Placeholders may be written in double braces or in percent-encoded braces. The version's "+"
// becomes %2B so its build metadata survives inside a URL. A URL without placeholders comes back
// unchanged.
TEST(Endpoint, FillsPlaceholdersInBothSpellings) {
  EXPECT_EQ(fill_endpoint("https://u.example/{{target}}/{{arch}}/{{current_version}}?k=%7B%7Bbundle_type%7D%7D",
                          version("1.0.0-rc.1+build.7")),
            "https://u.example/darwin/x86_64/1.0.0-rc.1%2Bbuild.7?k=app");
  const std::string plain = "https://u.example/storage/v1/object/public/desktop-releases/doctor/latest.json";
  EXPECT_EQ(fill_endpoint(plain, version("1.0.0")), plain);
}

// Inside a macOS bundle the executable sits at X.app/Contents/MacOS/name, so the bundle is three
// folders up. Otherwise the bundle is the executable's own folder.
TEST(BundlePath, IsTheExecutablesFolderOrTheAppAroundContentsMacOS) {
  EXPECT_EQ(bundle_path_of("/Applications/Orvel Doctor.app/Contents/MacOS/Orvel Doctor"),
            "/Applications/Orvel Doctor.app");
  EXPECT_EQ(bundle_path_of("/opt/Orvel Doctor.app/orvel-doctor"), "/opt/Orvel Doctor.app");
}

}  // namespace
}  // namespace orvel::updates
