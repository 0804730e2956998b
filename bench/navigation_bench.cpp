// One navigation decision as a window makes it: the policy is parsed once at
// start, each decision parses only the candidate URL.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/navigation/test_policy.h"
#include "navigation/decision_chains.h"

namespace {

const std::vector<std::string> kTypicalUrls = {
    "https://doctor.orvel.example/patients/4711/prescriptions?tab=active",
    "https://storage.orvel-files.example/storage/v1/object/sign/rx/4711.pdf?token=eyJhbGciOiJIUzI1NiJ9.e30.x",
    "https://maps.example.org/export/embed.html?bbox=90.35,23.72,90.45,23.80&layer=mapnik",
    "blob:https://doctor.orvel.example/6d1c9a0e-2f7c-4e52-8a3c-1b9f0f4f1e27",
    "https://www.example.com/articles/health?utm_source=portal",
    "mailto:help@orvel.example?subject=Support",
    "about:blank",
};

void DecidePortalNavigation(benchmark::State& state) {
  const auto policy = orvel::testing::test_policy();
  const std::string& text = kTypicalUrls[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    auto url = orvel::url::Url::parse(text);
    benchmark::DoNotOptimize(orvel::navigation::decide_portal_navigation(policy, *url));
  }
  state.SetLabel(text.substr(0, 40));
}
BENCHMARK(DecidePortalNavigation)->DenseRange(0, 6);

// The decision alone, on a URL the webview layer has already parsed.
void DecideOnParsedUrl(benchmark::State& state) {
  const auto policy = orvel::testing::test_policy();
  const std::string& text = kTypicalUrls[static_cast<std::size_t>(state.range(0))];
  const auto url = orvel::url::Url::parse(text).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvel::navigation::decide_portal_navigation(policy, url));
  }
  state.SetLabel(text.substr(0, 40));
}
BENCHMARK(DecideOnParsedUrl)->DenseRange(0, 6);

}  // namespace
