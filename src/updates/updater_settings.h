#pragma once
// The updater section of the application configuration, read and checked.
#include <string>
#include <vector>

#include "common/result.h"
#include "config/app_config.h"

namespace orvel::updates {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // manifest URLs, all https, in the order they are tried
  std::string pubkey;                  // base64 of a minisign public key file
  bool require_signed_version = false; // a signature must name the release's version
};

// Refuses a section that is not an object, endpoints that are not https URLs
// and a missing public key. An empty endpoint list is accepted here; a check
// made with it fails.
Result<UpdaterConfig> read_updater_settings(const config::UpdaterSettings& settings);

}  // namespace orvel::updates
