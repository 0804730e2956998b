/*
 * Tests create_shell, which parses a flavour catalogue, picks the flavour by identifier, and
 * derives the portal origin, start path and navigation policy from it. catalogue_with_doctor
 * builds a one-flavour catalogue around a chosen start URL, allowed origins and frame sources, so
 * each case can vary one field. The death tests match the exact message that each fatal check
 * writes before it aborts.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "catalogue/embedded_catalogue.h"

namespace orvel::app {
namespace {

// start_url is spliced inside the quoted startUrl value, while origins and frames go in as raw
// JSON arrays. The flavour list closes with "}]", which the duplicate-edition test searches for.
std::string catalogue_with_doctor(const std::string& start_url, const std::string& origins,
                                  const std::string& frames = "[]") {
  return R"({"flavours": [{"id": "doctor", "productName": "Orvel Doctor", "identifier": "health.orvel.desktop.doctor",
    "startUrl": ")" +
         start_url + R"(", "allowedOrigins": )" + origins + R"(, "frameSources": )" + frames +
         R"(}], "documentHosts": ["Store.Orvel.Health"], "documentPathPrefix": "/storage/v1/object/",
    "supportUrl": "mailto:support@orvel.health", "websiteUrl": "https://orvel.health/", "copyright": "c"})";
}

TEST(CreateShell, FromTheCompiledInCatalogue) {
  auto shell = create_shell(embedded::catalogue_json, "health.orvel.desktop.doctor", "1.0.0");
  EXPECT_EQ(shell->selected_flavour.productName, "Orvel Doctor");
  EXPECT_EQ(shell->catalogue.flavours.size(), 4u);
  EXPECT_EQ(shell->portal_origin, "https://doctor.orvel.health");
  EXPECT_EQ(shell->start_path, "/");
  EXPECT_EQ(shell->app_version, "1.0.0");
  EXPECT_EQ(shell->policy.document_hosts, (std::vector<std::string>{"store.orvel.health", "store-backup.orvel.health"}));
  // A fresh shell has taken no window numbers yet and starts at zoom 1.0.
  EXPECT_EQ(shell->window_counter.load(), 0u);
  EXPECT_EQ(shell->zoom.get(), 1.0);
}

TEST(CreateShell, StartPathKeepsAnEmptyQueryOrFragmentAndOriginDropsDefaultPort) {
  struct Case {
    const char* start_url;
    const char* origin;
    const char* path;
  } cases[] = {
      {"https://doctor.orvel.health/?", "https://doctor.orvel.health", "/?"},
      {"https://doctor.orvel.health/#", "https://doctor.orvel.health", "/#"},
      {"https://Doctor.Orvel.Health:443/a/b?x=1#y", "https://doctor.orvel.health", "/a/b?x=1#y"},
      {"https://doctor.orvel.health:8443/", "https://doctor.orvel.health:8443", "/"},
  };
  // Each case lists the portal origin as allowed so that the policy check passes. The start URL is
  // streamed on failure to name the failing case.
  for (const auto& c : cases) {
    auto shell = create_shell(catalogue_with_doctor(c.start_url, R"(["https://doctor.orvel.health"])"),
                              "health.orvel.desktop.doctor", "1.0.0");
    EXPECT_EQ(shell->portal_origin, c.origin) << c.start_url;
    EXPECT_EQ(shell->start_path, c.path) << c.start_url;
  }
}

using CreateShellDeathTest = testing::Test;

TEST_F(CreateShellDeathTest, EachFatalStopWritesItsExpectationAndAborts) {
  // The threadsafe style re-runs the test binary for each death check instead of forking the
  // current process state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string doctor = "health.orvel.desktop.doctor";
  // The trailing "x" after otherwise valid JSON makes parsing fail, and the message reports a line
  // and column.
  EXPECT_DEATH(create_shell("{\"flavours\": []} x", doctor, "1.0.0"),
               "^orvel-desktop/flavours.json is valid: .* at line 1 column");
  // Identifier matching is exact: a capital D or a trailing space finds no flavour.
  EXPECT_DEATH(create_shell(embedded::catalogue_json, "health.orvel.desktop.Doctor", "1.0.0"),
               "^no flavour in flavours.json has the identifier health.orvel.desktop.Doctor\n");
  EXPECT_DEATH(create_shell(embedded::catalogue_json, doctor + " ", "1.0.0"),
               "^no flavour in flavours.json has the identifier health.orvel.desktop.doctor \n");
  EXPECT_DEATH(create_shell(catalogue_with_doctor("doctor.orvel.health/", "[]"), doctor, "1.0.0"),
               "^the flavour's start URL is valid: .+");
  // With no allowed origins the policy lacks the portal origin. An entry carrying a path ("/a") is
  // refused as not an origin.
  EXPECT_DEATH(create_shell(catalogue_with_doctor("https://doctor.orvel.health/", "[]"), doctor, "1.0.0"),
               "^the flavour's navigation policy is valid: \"a flavour needs its portal origin\"\n");
  EXPECT_DEATH(create_shell(catalogue_with_doctor("https://doctor.orvel.health/", R"(["https://x/a"])"), doctor, "1.0.0"),
               "^the flavour's navigation policy is valid: \"an allowed origin is an origin only: https://x/a\"\n");
}

TEST_F(CreateShellDeathTest, TheFirstOfTwoEditionsWithOneIdentifierIsChosen) {
  auto text = catalogue_with_doctor("https://first.orvel.health/", R"(["https://first.orvel.health"])");
  auto second = R"({"id": "doctor", "productName": "Second", "identifier": "health.orvel.desktop.doctor",
    "startUrl": "https://second.orvel.health/", "allowedOrigins": ["https://second.orvel.health"], "frameSources": []})";
  // Inserts the second flavour right after the first one's closing brace, inside the flavours
  // array, so both share one identifier.
  text.insert(text.find("}]") + 1, std::string(",") + second);
  auto shell = create_shell(text, "health.orvel.desktop.doctor", "1.0.0");
  EXPECT_EQ(shell->portal_origin, "https://first.orvel.health");
}

}  // namespace
}  // namespace orvel::app
