#pragma once
// The settings one edition's build carries, compiled in.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/content_security_policy.h"

namespace orvel::config {

// The updater facility's section, kept as the JSON it reads:
// {"endpoints": [...], "pubkey": "...", "windows": {"installMode": "passive"}}.
using UpdaterSettings = nlohmann::json;

struct AppConfig {
  std::string product_name;
  std::string main_executable_name;
  std::string version;     // text; the package information holds it parsed
  std::string identifier;  // the bundle identifier, e.g. "health.orvel.desktop.doctor"
  ContentSecurityPolicy content_security_policy;
  std::string page_folder;                    // where the built-in page came from at build time
  std::vector<std::string> bundle_icons;      // in bundle order
  std::map<std::string, nlohmann::json> plugin_settings;  // facility name -> its settings

  // The "updater" entry of `plugin_settings` (an empty object when absent).
  const UpdaterSettings& updater_settings() const;
};

}  // namespace orvel::config
