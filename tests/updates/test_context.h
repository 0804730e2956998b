#pragma once
// The compiled-in record as an update check reads it: the running version and
// the updater section.
#include <memory>
#include <nlohmann/json.hpp>

#include "config/context.h"

namespace orvel::testing {

// The bundle identifier of the edition the tests play.
inline constexpr const char* kTestIdentifier = "com.example.desktop.doctor";

inline std::shared_ptr<const config::Context> updater_context(nlohmann::json updater_settings,
                                                              std::string version = "1.0.0") {
  config::AppConfig app_config;
  app_config.product_name = "Orvel Doctor";
  app_config.version = version;
  app_config.identifier = kTestIdentifier;
  app_config.plugin_settings["updater"] = std::move(updater_settings);
  config::PackageInfo package{"Orvel Doctor", config::SemanticVersion::parse(version).value(), "Example", "",
                              "orvel-desktop"};
  return std::make_shared<const config::Context>(
      config::Context{std::move(app_config), assets::AssetTable({}, 0, {}), {}, std::move(package)});
}

}  // namespace orvel::testing
