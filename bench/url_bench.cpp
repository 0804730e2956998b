// URL parsing speed: our parser against libcurl's URL API on the same corpus
// of portal, document and link URLs the shell decides about on navigation.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> urls = {
      "https://doctor.orvel.health/",
      "https://doctor.orvel.health/patients?id=7#notes",
      "https://doctor.orvel.health/patients/1842/prescriptions/new?draft=true",
      "https://hospital.orvel.health/wards/3/beds?sort=occupancy&dir=desc",
      "https://pharmacy.orvel.health/orders?status=pending&page=2",
      "https://admin.orvel.health/settings/users/edit/42#permissions",
      "https://store.orvel.health/storage/v1/object/sign/documents/prescriptions/2024/rx-1842.pdf?token="
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJ1cmwiOiJkb2N1bWVudHMvcngtMTg0Mi5wZGYiLCJpYXQiOjE3MDAwMDAwMDB9."
      "c2lnbmF0dXJlLWJ5dGVz",
      "https://store.orvel.health/storage/v1/object/public/avatars/u-77.png",
      "https://store.orvel.health/storage/v1/object/sign/reports/lab%20results%20march.pdf?token=abc123&download=lab.pdf",
      "https://DOCTOR.orvel.health:443/patients/../appointments/./today",
      "http://localhost:5173/dev/login?next=%2Fpatients",
      "https://www.google.com/maps/search/?api=1&query=Dhaka+Medical+College",
      "https://wa.me/8801700000000?text=Hello%20doctor",
      "https://example.com/a/b/c/d/e/f/g/h/index.html?utm_source=portal&utm_medium=link&utm_campaign=spring",
      "https://user:pass@files.example.org:8443/share/x?y=z",
      "http://192.168.0.10:8080/printer/status",
      "https://[2001:db8::1]/health",
      "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start",
      "https://orvel.localhost/index.html?mode=offline",
      "https://docs.orvel.health/guide/getting-started#install",
      "ftp://files.orvel.health/pub/manual.pdf",
  };
  return urls;
}

// Every URL must parse with both, or the comparison would time error paths.
void check_corpus() {
  CURLU* handle = curl_url();
  for (const std::string& text : corpus()) {
    const bool ours = orvel::url::Url::parse(text).ok();
    const bool theirs = curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (!ours || !theirs) {
      std::fprintf(stderr, "corpus URL not accepted by both parsers: %s\n", text.c_str());
      std::abort();
    }
  }
  curl_url_cleanup(handle);
}

void BM_Orvel_Parse(benchmark::State& state) {
  check_corpus();
  for (auto _ : state) {
    for (const std::string& text : corpus()) {
      auto url = orvel::url::Url::parse(text);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_Orvel_Parse);

// A handle per URL, as a parse yields a new value each time.
void BM_Curl_Parse(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : corpus()) {
      CURLU* handle = curl_url();
      benchmark::DoNotOptimize(curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME));
      curl_url_cleanup(handle);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_Curl_Parse);

// libcurl at its cheapest: one handle reused for every URL.
void BM_Curl_ParseReusedHandle(benchmark::State& state) {
  CURLU* handle = curl_url();
  for (auto _ : state) {
    for (const std::string& text : corpus()) {
      benchmark::DoNotOptimize(curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME));
    }
  }
  curl_url_cleanup(handle);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_Curl_ParseReusedHandle);

// Parsing and reading the serialisation back (what a navigation check does
// with the result), for both.
void BM_Orvel_ParseAndHref(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : corpus()) {
      auto url = orvel::url::Url::parse(text);
      benchmark::DoNotOptimize(url->href().data());
      auto origin = url->origin();
      benchmark::DoNotOptimize(origin);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_Orvel_ParseAndHref);

void BM_Curl_ParseAndHref(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : corpus()) {
      CURLU* handle = curl_url();
      curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
      char* href = nullptr;
      char* host = nullptr;
      char* port = nullptr;
      curl_url_get(handle, CURLUPART_URL, &href, 0);
      curl_url_get(handle, CURLUPART_HOST, &host, 0);
      curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
      benchmark::DoNotOptimize(href);
      curl_free(href);
      curl_free(host);
      curl_free(port);
      curl_url_cleanup(handle);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_Curl_ParseAndHref);

// Hosts that need conversion to their ASCII form: the path every
// international host takes, measured apart because the corpus above never
// reaches it. libcurl converts with CURLU_PUNYCODE when the host is read.
const std::vector<std::string>& international_corpus() {
  static const std::vector<std::string> urls = {
      "https://b\u00FCcher.example/catalogue?page=2",
      "https://fa\u00DF.example/",
      "https://m\u00FCnchen.de/stadt/klinik",
      "https://\u09A1\u09BE\u0995\u09CD\u09A4\u09BE\u09B0.example/appointments",
      "https://\u0645\u062B\u0627\u0644.example/",
      "https://\u4F8B\u3048.\u30C6\u30B9\u30C8/",
      "https://www.\u03B5\u03BB\u03BB\u03AC\u03B4\u03B1.example/health",
      "https://xn--bcher-kva.example/%C3%A9",
  };
  return urls;
}

void BM_Orvel_ParseInternational(benchmark::State& state) {
  for (const std::string& text : international_corpus()) {
    if (!orvel::url::Url::parse(text).ok()) {
      std::fprintf(stderr, "international corpus URL not accepted: %s\n", text.c_str());
      std::abort();
    }
  }
  for (auto _ : state) {
    for (const std::string& text : international_corpus()) {
      auto url = orvel::url::Url::parse(text);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * international_corpus().size()));
}
BENCHMARK(BM_Orvel_ParseInternational);

void BM_Curl_ParseInternational(benchmark::State& state) {
  // libcurl reads the host in the locale's encoding.
  std::setlocale(LC_ALL, "C.UTF-8");
  CURLU* handle = curl_url();
  for (const std::string& text : international_corpus()) {
    char* host = nullptr;
    if (curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(handle, CURLUPART_HOST, &host, CURLU_PUNYCODE) != CURLUE_OK) {
      std::fprintf(stderr, "international corpus URL not converted by libcurl: %s\n", text.c_str());
      std::abort();
    }
    curl_free(host);
  }
  for (auto _ : state) {
    for (const std::string& text : international_corpus()) {
      curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
      char* host = nullptr;
      benchmark::DoNotOptimize(curl_url_get(handle, CURLUPART_HOST, &host, CURLU_PUNYCODE));
      curl_free(host);
    }
  }
  curl_url_cleanup(handle);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * international_corpus().size()));
}
BENCHMARK(BM_Curl_ParseInternational);

}  // namespace
