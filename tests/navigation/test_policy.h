#pragma once
// A Doctor-like edition with a frame source, two document hosts (one written
// with capitals, as a catalogue might) and the usual document prefix.
#include <cstdlib>

#include "catalogue/catalogue.h"
#include "navigation/navigation_policy.h"
#include "navigation/policy_builder.h"

namespace orvel::testing {

inline constexpr const char* kPortal = "https://doctor.orvel.example";
inline constexpr const char* kFrameSource = "https://maps.example.org/export/embed.html?bbox=90.3,23.7";
inline constexpr const char* kDocumentHost = "storage.orvel-files.example";
inline constexpr const char* kDocumentPrefix = "/storage/v1/object/";

inline catalogue::Flavour test_flavour() {
  return {.id = "doctor",
          .productName = "Orvel Doctor",
          .identifier = "example.orvel.desktop.doctor",
          .startUrl = "https://doctor.orvel.example/",
          .allowedOrigins = {"https://doctor.orvel.example"},
          .frameSources = {kFrameSource}};
}

inline catalogue::Catalogue test_catalogue() {
  return {.flavours = {test_flavour()},
          .documentHosts = {"Storage.Orvel-Files.example", "cdn.orvel-files.example"},
          .documentPathPrefix = kDocumentPrefix,
          .supportUrl = "mailto:help@orvel.example",
          .websiteUrl = "https://orvel.example/",
          .copyright = "\u00a9 2025 Orvel"};
}

inline navigation::NavigationPolicy test_policy() {
  auto policy = navigation::build_navigation_policy(test_flavour(), test_catalogue());
  if (!policy) std::abort();  // the fixture itself is wrong
  return std::move(policy).value();
}

}  // namespace orvel::testing
