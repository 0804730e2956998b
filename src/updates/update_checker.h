#pragma once
// The updater: asks the feed for the newest release, and downloads, verifies
// and installs one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/app_config.h"
#include "config/semantic_version.h"
#include "updates/https_client.h"
#include "updates/update_state.h"
#include "updates/updater_settings.h"

namespace orvel::updates {

// Made once per check.
struct UpdateChecker {
  UpdaterConfig settings;
  std::string identifier;  // the edition's bundle identifier
  config::SemanticVersion current_version;
  std::filesystem::path bundle_path;
  HttpsOptions https;
  InstallerOptions installer;
};

// A release newer than the running program.
struct AvailableUpdate {
  std::string version;          // without a leading "v"
  std::string current_version;  // the running version
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  std::string signature;
  // What the download and the installation need.
  std::string pubkey;
  bool require_signed_version = false;
  std::string identifier;
  std::filesystem::path bundle_path;
  HttpsOptions https;
  InstallerOptions installer;
};

// The folder that holds `executable`, or the bundle two levels above it when
// that folder's path contains "Contents/MacOS".
std::filesystem::path bundle_path_of(const std::filesystem::path& executable);

// Fills the placeholders {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}} and their percent-encoded forms.
std::string fill_endpoint(std::string url, const config::SemanticVersion& current_version);

// Fails when the settings are refused or hold no endpoint.
Result<UpdateChecker> build_checker(const config::UpdaterSettings& settings, std::string_view identifier,
                                    const config::SemanticVersion& current_version,
                                    const std::filesystem::path& executable, const InstallerOptions& installer);

// Asks the endpoints in order. No value: nothing newer is offered.
Result<std::optional<AvailableUpdate>> check_update(const UpdateChecker& checker);

// Downloads the release into a file beside the bundle, verifies its
// signature from that file and replaces the bundle.
Result<void> install_update(const AvailableUpdate& update);

}  // namespace orvel::updates
