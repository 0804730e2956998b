// The cost of answering one request on the internal asset scheme: the
// perfect-hash lookup, the decompression in 4,096-byte steps and, for the
// start page, the policy header with its nonce scan.
#include <benchmark/benchmark.h>

#include "assets/asset_table.h"
#include "assets/brotli_stream.h"
#include "assets/serve.h"

namespace {

using namespace orvel;

const config::ContentSecurityPolicy kPolicy{
    {"base-uri", "'none'"},   {"connect-src", "https://*.orvel.health"}, {"default-src", "'none'"},
    {"form-action", "'none'"}, {"img-src", "'self'"},                     {"script-src", "'self'"},
    {"style-src", "'self'"}};

void serve(benchmark::State& state, const char* url) {
  const assets::AssetTable table = assets::page_asset_table();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = assets::serve_asset(table, kPolicy, url, "orvel://localhost");
    bytes += response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ServeStartPage(benchmark::State& state) { serve(state, "orvel://localhost/index.html?portal=x&mode=start"); }
void BM_ServeScript(benchmark::State& state) { serve(state, "orvel://localhost/offline.js"); }
void BM_ServeLogo(benchmark::State& state) { serve(state, "orvel://localhost/orvel-logo.png"); }
// Three misses before the start page.
void BM_ServeMissingPath(benchmark::State& state) { serve(state, "orvel://localhost/a/b"); }

void BM_LookupByPath(benchmark::State& state) {
  const assets::AssetTable table = assets::page_asset_table();
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find("/offline.css"));
    benchmark::DoNotOptimize(table.find("/absent"));
  }
}

BENCHMARK(BM_ServeStartPage);
BENCHMARK(BM_ServeScript);
BENCHMARK(BM_ServeLogo);
BENCHMARK(BM_ServeMissingPath);
BENCHMARK(BM_LookupByPath);

}  // namespace
