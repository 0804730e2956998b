#pragma once
// A Shell whose edition's portal is a test server on the loopback, so that the
// shell's own window recipes run on the real window layer against it.
#include <memory>
#include <string>

#include "shell/shell.h"
#include "local_http_server.h"
#include "navigation/policy_builder.h"

namespace orvel::testing {

inline std::shared_ptr<Shell> portal_shell(const LocalHttpServer& server, const std::string& start_path) {
  catalogue::Flavour flavour{.id = "doctor",
                             .productName = "Orvel Doctor",
                             .identifier = "health.orvel.desktop.doctor",
                             .startUrl = server.url(start_path),
                             .allowedOrigins = {server.origin()},
                             .frameSources = {}};
  catalogue::Catalogue catalogue{.flavours = {flavour},
                                 .documentHosts = {"storage.orvel-files.example"},
                                 .documentPathPrefix = "/storage/v1/object/",
                                 .supportUrl = "mailto:help@orvel.example",
                                 .websiteUrl = "https://orvel.example/",
                                 .copyright = "\u00a9 2025 Orvel"};
  auto policy = navigation::build_navigation_policy(flavour, catalogue);
  if (!policy) throw std::runtime_error(policy.error());
  return std::make_shared<Shell>(flavour, catalogue, std::move(policy).value(), server.origin(), start_path, "1.0.0");
}

}  // namespace orvel::testing
