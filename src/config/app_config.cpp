/*
 * Looks up the updater section, falling back to one shared empty JSON object so callers always get
 * a valid reference.
 */
#include "config/app_config.h"

namespace orvel::config {

const UpdaterSettings& AppConfig::updater_settings() const {
  static const UpdaterSettings none = nlohmann::json::object();
  const auto found = plugin_settings.find("updater");
  return found == plugin_settings.end() ? none : found->second;
}

}  // namespace orvel::config
