#pragma once
// Serving the built-in page on the internal asset scheme. The window layer
// calls `serve_asset` for every request on that scheme and hands the answer
// to the webview as it is.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"
#include "config/content_security_policy.h"

namespace orvel::assets {

struct AssetResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // in order

  // The value of the first header with this exact name, or "".
  std::string_view header(std::string_view name) const;
};

// `request_url` is the request's whole URL (e.g. "orvel://localhost/index.html?portal=...");
// `window_origin` the origin the window layer fixed from the asking window's
// first URL ("orvel://localhost" for windows opened on the built-in page).
// Every request is answered: a path the table lacks gets the start page.
AssetResponse serve_asset(const AssetTable& table, const config::ContentSecurityPolicy& policy,
                          std::string_view request_url, std::string_view window_origin);

}  // namespace orvel::assets
