#include "assets/request_path.h"

#include "assets/internal_scheme.h"
#include "url/percent_encoding.h"

namespace orvel::assets {

std::string requested_path(std::string_view request_url) {
  const std::string_view url = request_url.substr(0, request_url.find_first_of("?#"));
  std::string_view path;
  // The strict length check means a URL that is exactly the origin also yields an empty path, and
  // so "index.html".
  if (url.size() > kInternalOrigin.size() && url.substr(0, kInternalOrigin.size()) == kInternalOrigin) {
    path = url.substr(kInternalOrigin.size());
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded;
  url::append_percent_decoded(decoded, path);
  std::string text;
  url::append_utf8_repaired(text, decoded);
  if (text.empty()) return "index.html";
  if (text.front() == '/') text.erase(0, 1);
  return text;
}

std::array<std::string, 4> lookup_keys(std::string_view path) {
  // The slash is added only when it is missing, so a path that starts with "/" is not doubled.
  const auto key = [](std::string candidate) { return candidate.starts_with('/') ? candidate : "/" + candidate; };
  return {key(std::string(path)), key(std::string(path) + ".html"), key(std::string(path) + "/index.html"),
          key("index.html")};
}

}  // namespace orvel::assets
