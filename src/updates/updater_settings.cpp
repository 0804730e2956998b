/*
 * Checks the updater section of the configuration JSON field by field and copies it into an
 * UpdaterConfig. It stops at the first problem with a message naming it. Endpoints and
 * requireSignedVersion may be absent or null, which leaves an empty list and false. The public key
 * must be present as a string, but its content is not examined here.
 */
#include "updates/updater_settings.h"

#include "url/url.h"

namespace orvel::updates {

Result<UpdaterConfig> read_updater_settings(const config::UpdaterSettings& settings) {
  if (!settings.is_object()) return fail("the updater settings are not a JSON object");
  UpdaterConfig config;
  if (auto endpoints = settings.find("endpoints"); endpoints != settings.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return fail("the updater's endpoints are not a list");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return fail("an updater endpoint is not a text");
      const auto& text = endpoint.get_ref<const std::string&>();
      auto parsed = url::Url::parse(text);
      if (!parsed) return fail("the updater endpoint \"" + text + "\" is not a URL");
      // Releases are only ever fetched over verified TLS.
      if (parsed->scheme() != "https") return fail("the updater endpoint \"" + text + "\" does not use https");
      // The endpoint is kept exactly as written, not as the parsed URL's serialisation. The list
      // keeps the settings' order and any duplicates.
      config.endpoints.push_back(text);
    }
  }
  auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) return fail("the updater settings hold no public key");
  config.pubkey = pubkey->get<std::string>();
  if (auto required = settings.find("requireSignedVersion"); required != settings.end() && !required->is_null()) {
    if (!required->is_boolean()) return fail("requireSignedVersion is not true or false");
    config.require_signed_version = required->get<bool>();
  }
  return config;
}

}  // namespace orvel::updates
