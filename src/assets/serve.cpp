#include "assets/serve.h"

#include "assets/brotli_stream.h"
#include "assets/content_type.h"
#include "assets/page_policy.h"
#include "assets/request_path.h"

namespace orvel::assets {
namespace {

struct Found {
  const Asset* asset = nullptr;
  std::string bytes;
};

// The first candidate that is stored and decompresses; a corrupt stream
// counts as absent, so the lookup moves on to the next candidate.
Found find_file(const AssetTable& table, std::string_view path) {
  for (const std::string& key : lookup_keys(path)) {
    const Asset* asset = table.find(key);
    if (asset == nullptr) continue;
    if (auto bytes = brotli_decompress(asset->brotli)) return {asset, std::move(*bytes)};
  }
  return {};
}

}  // namespace

std::string_view AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

AssetResponse serve_asset(const AssetTable& table, const config::ContentSecurityPolicy& policy,
                          std::string_view request_url, std::string_view window_origin) {
  const std::string path = requested_path(request_url);
  Found found = find_file(table, path);
  AssetResponse response;
  if (found.asset == nullptr) {
    // Only a table without a readable start page gets here.
    response.status = 404;
    return response;
  }
  response.status = 200;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
  // Labelled by the file that is sent, so the start page served in place of
  // a missing "/x.css" is HTML with its policy, not a style sheet.
  response.headers.emplace_back("Content-Type", std::string(content_type(found.asset->path, found.bytes)));
  if (found.asset->path.ends_with(".html")) {
    response.headers.emplace_back("Content-Security-Policy",
                                  page_policy_header(policy, found.bytes, table.global_script_digests(),
                                                     found.asset->page_script_digests));
  }
  response.body = std::move(found.bytes);
  return response;
}

}  // namespace orvel::assets
