// The updater facility refuses, while the application is built, an updater
// section it could never use.
#include "updates/updater_facility.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"
#include "updates/test_context.h"

namespace orvel::updates {
namespace {

using nlohmann::json;

// Builds an application whose only facility is the updater, on the headless backend. A false
// result means the build itself refused the section.
bool builds_with(json section) {
  platform::AppBuilder builder;
  builder.add_facility(std::make_unique<UpdaterFacility>());
  return builder.build(std::make_unique<platform::headless::HeadlessBackend>(), testing::updater_context(section)).ok();
}

TEST(UpdaterFacility, RefusesSettingsItCannotUseWhenTheApplicationIsBuilt) {
  const json good = {{"endpoints", {"https://a.example.net/latest.json", "https://b.example.net/latest.json"}},
                     {"pubkey", "dW50cnVzdGVk"},
                     {"windows", {{"installMode", "passive"}}}};
  EXPECT_TRUE(builds_with(good));
  EXPECT_TRUE(builds_with({{"endpoints", json::array()}, {"pubkey", "x"}}));  // checks fail later instead

  // The sections refused are a plain http endpoint, a non-string endpoint, endpoints given as a
  // string instead of an array, a missing pubkey, a string for requireSignedVersion, and a section
  // that is an array instead of an object.
  for (const json& bad : {json{{"endpoints", {"http://a.example.net/latest.json"}}, {"pubkey", "x"}},
                          json{{"endpoints", {"https://a.example.net/latest.json", 5}}, {"pubkey", "x"}},
                          json{{"endpoints", "https://a.example.net/latest.json"}, {"pubkey", "x"}},
                          json{{"endpoints", {"https://a.example.net/latest.json"}}},
                          json{{"endpoints", {"https://a.example.net/x"}}, {"pubkey", "x"}, {"requireSignedVersion", "yes"}},
                          json::array()}) {
    EXPECT_FALSE(builds_with(bad)) << bad.dump();
  }
}

}  // namespace
}  // namespace orvel::updates
