/*
 * Turns updater settings into an UpdateChecker and asks its endpoints for a manifest. When the
 * manifest's release is newer, it packs everything needed into an AvailableUpdate. install_update
 * then streams that release into a file in an installation's scratch folder, verifies it from that
 * file and completes the installation with it. The URL helpers fill the feed's placeholders with
 * the running version and fixed platform values.
 */
#include "updates/update_checker.h"

#include <nlohmann/json.hpp>

#include "updates/bundle_install.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/release_file.h"
#include "updates/release_version.h"

namespace orvel::updates {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string percent_encode_controls_and_plus(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Each such byte becomes "%" and two uppercase hex digits, so "1.0.0+5" turns into
    // "1.0.0%2B5".
    if (c < 0x20 || c >= 0x7F || c == '+') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::filesystem::path bundle_path_of(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  // This is a substring test: any folder whose path contains "Contents/MacOS" anywhere yields the
  // folder two levels up.
  if (folder.string().find("Contents/MacOS") != std::string::npos) return folder.parent_path().parent_path();
  return folder;
}

std::string fill_endpoint(std::string url, const config::SemanticVersion& current_version) {
  const std::string version = percent_encode_controls_and_plus(current_version.to_string());
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", version}, {"target", "darwin"}, {"arch", "x86_64"}, {"bundle_type", "app"}};
  // Percent-encoded placeholders are filled first, then the literal "{{name}}" forms, so both
  // spellings in one URL are replaced.
  for (const auto& [name, value] : values) replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  for (const auto& [name, value] : values) replace_all(url, "{{" + std::string(name) + "}}", value);
  return url;
}

Result<UpdateChecker> build_checker(const config::UpdaterSettings& settings, std::string_view identifier,
                                    const config::SemanticVersion& current_version,
                                    const std::filesystem::path& executable, const InstallerOptions& installer) {
  auto config = read_updater_settings(settings);
  if (!config) return Unexpected<Error>{config.error()};
  if (config->endpoints.empty()) return fail("the updater has no endpoints");
  return UpdateChecker{std::move(*config),
                       std::string(identifier),
                       current_version,
                       bundle_path_of(executable),
                       HttpsOptions{kUpdaterUserAgent, installer.trusted_ca_file, installer.limits.stall_time},
                       installer};
}

Result<std::optional<AvailableUpdate>> check_update(const UpdateChecker& checker) {
  std::optional<Error> last_failure;
  std::optional<Manifest> manifest;
  for (const std::string& endpoint : checker.settings.endpoints) {
    auto response = https_get(fill_endpoint(endpoint, checker.current_version), "application/json", checker.https,
                              {checker.installer.limits.manifest_bytes, checker.installer.limits.manifest_time});
    if (!response) {
      last_failure = response.error();
      continue;
    }
    // A non-2xx answer moves on without touching last_failure. An earlier transport or manifest
    // error is therefore still reported if no later endpoint supplies a manifest.
    if (response->status < 200 || response->status > 299) continue;
    // 204 means nothing is offered and ends the search at once, before any later endpoint is
    // asked.
    if (response->status == 204) return std::optional<AvailableUpdate>{};
    // A broken body or a non-JSON answer fails the whole check instead of trying the next
    // endpoint.
    if (response->body_error) return fail(*response->body_error);
    const auto json = nlohmann::json::parse(response->body, nullptr, false);
    if (json.is_discarded()) return fail("the update manifest at " + endpoint + " is not JSON");
    auto read = read_manifest(json);
    if (!read) {
      last_failure = read.error();
      continue;
    }
    last_failure.reset();
    manifest = std::move(*read);
    break;
  }
  if (last_failure) return Unexpected<Error>{*last_failure};
  // Reached when every endpoint answered outside 2xx, or there was none to ask.
  if (!manifest) return fail("no update endpoint served a manifest");

  // choose_download runs before the version test, so a manifest without a usable download fails
  // even when it offers nothing newer.
  auto download = choose_download(*manifest);
  if (!download) return Unexpected<Error>{download.error()};
  // Only newer releases are offered; never a downgrade.
  if (compare_releases(manifest->version, checker.current_version) <= 0) return std::optional<AvailableUpdate>{};

  return std::optional<AvailableUpdate>(AvailableUpdate{
      manifest->version.to_string(), checker.current_version.to_string(), manifest->notes, manifest->pub_date,
      std::move(download->url), std::move(download->signature), checker.settings.pubkey,
      checker.settings.require_signed_version, checker.identifier, checker.bundle_path, checker.https,
      checker.installer});
}

Result<void> install_update(const AvailableUpdate& update) {
  // Installation::begin comes first because the release file is created inside its scratch folder,
  // and create refuses a file that already exists.
  auto installation = Installation::begin({update.bundle_path, update.identifier}, update.installer);
  if (!installation) return Unexpected<Error>{installation.error()};
  auto release = ReleaseFile::create(installation->scratch_folder() / "release.tar.gz");
  if (!release) return Unexpected<Error>{release.error()};

  const UpdateLimits& limits = update.installer.limits;
  // Each received piece goes straight to the file; append's result is what the callback hands back
  // to https_fetch.
  auto answer = https_fetch(update.download_url, "application/octet-stream", update.https,
                            {limits.release_bytes, limits.release_time},
                            [&release](std::string_view piece) { return release->append(piece); });
  if (!answer) return Unexpected<Error>{answer.error()};
  if (answer->status < 200 || answer->status > 299) {
    return fail("Download request failed with status: " + std::to_string(answer->status));
  }
  if (answer->body_error) return fail(*answer->body_error);
  // The signature is checked against the bytes on disk before complete is called, so an unverified
  // release never reaches the installation.
  if (auto verified = verify_release_file(release->fd(), {update.pubkey, update.signature, update.version,
                                                          update.require_signed_version});
      !verified) {
    return verified;
  }
  return installation->complete(release->fd());
}

}  // namespace orvel::updates
