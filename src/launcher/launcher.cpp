#include "launcher/launcher.h"

#include <nlohmann/json.hpp>

#include "assets/internal_scheme.h"
#include "common/fatal.h"

namespace orvel::launcher {
namespace {

constexpr std::string_view kProbeScriptBefore = "(function(){var off=function(){location.replace(";
constexpr std::string_view kProbeScriptAfter =
    ");};fetch(location.origin+'/manifest.webmanifest?desktop-check='+Date.now(),"
    "{method:'HEAD',cache:'no-store',credentials:'omit'}).then(function(){location.reload();},off);})();";

}  // namespace

std::string_view mode_text(LauncherMode mode) {
  switch (mode) {
    case LauncherMode::Start:
      return "start";
    case LauncherMode::Offline:
      return "offline";
    case LauncherMode::Held:
      return "held";
  }
  return "start";
}

std::string launcher_query(std::string_view portal_origin, std::string_view name, std::string_view path,
                           LauncherMode mode) {
  return url::form_urlencode({{"portal", std::string(portal_origin)},
                              {"name", std::string(name)},
                              {"path", std::string(path)},
                              {"mode", std::string(mode_text(mode))}});
}

std::string start_launcher_url(std::string_view portal_origin, std::string_view product_name,
                               std::string_view start_path) {
  return "index.html?" + launcher_query(portal_origin, product_name, start_path, LauncherMode::Start);
}

namespace {

url::Url launcher_page_url(std::string_view portal_origin, std::string_view product_name, std::string_view path,
                           LauncherMode mode) {
  auto root = url::Url::parse(assets::kInternalRootUrl);
  if (!root) fatal_stop("static launcher base", root.error().description);
  auto index = url::Url::parse("index.html", &root.value());
  if (!index) fatal_stop("static path", index.error().description);
  // A relative reference made of a query alone keeps the path and sets the
  // query, as the URL's query setter does; the form-urlencoded text needs no
  // further escaping.
  const std::string query = launcher_query(portal_origin, product_name, path, mode);
  auto page = url::Url::parse("?" + query, &index.value());
  if (!page) fatal_stop("static path", page.error().description);
  return std::move(page).value();
}

}  // namespace

url::Url offline_launcher_url(std::string_view portal_origin, std::string_view product_name, const url::Url& page) {
  return launcher_page_url(portal_origin, product_name, url::path_text(page), LauncherMode::Offline);
}

url::Url held_launcher_url(std::string_view portal_origin, std::string_view product_name, std::string_view path) {
  return launcher_page_url(portal_origin, product_name, path, LauncherMode::Held);
}

std::string probe_script(const url::Url& offline_url) {
  std::string literal;
  try {
    literal = nlohmann::json(offline_url.href()).dump();
  } catch (const nlohmann::json::exception& e) {
    fatal_stop("a URL is valid JSON", e.what());
  }
  return std::string(kProbeScriptBefore) + literal + std::string(kProbeScriptAfter);
}

}  // namespace orvel::launcher
