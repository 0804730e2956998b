#pragma once
// The update feed's manifest: what the newest release is and where it lies.
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "config/semantic_version.h"

namespace orvel::updates {

struct ReleaseDownload {
  std::string url;        // the archive's URL, as the URL parser serialises it
  std::string signature;  // base64 of a minisign signature file
};

struct Manifest {
  config::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // an RFC 3339 date-time
  std::optional<std::map<std::string, ReleaseDownload>> platforms;
  std::optional<std::string> url;  // used when there are no platforms
  std::optional<std::string> signature;
};

// The platform keys the feed publishes this program's releases under, most
// specific first. The feed (a peer) names releases with these keys whatever
// system builds the shell, so they are kept as the feed writes them.
inline constexpr std::array<std::string_view, 2> kPlatformKeys{"darwin-x86_64-app", "darwin-x86_64"};

// Reads an object, or an array of the six values version, notes, pub_date,
// platforms, url and signature in that order. Unknown keys are ignored.
Result<Manifest> read_manifest(const nlohmann::json& value);

// The entry of the first of `keys` that `platforms` holds; without platforms
// the top-level url and signature.
Result<ReleaseDownload> choose_download(const Manifest& manifest,
                                        std::span<const std::string_view> keys = kPlatformKeys);

}  // namespace orvel::updates
