#include "launcher/launcher.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "assets/internal_scheme.h"
#include "common/fatal.h"

namespace orvel::launcher {
namespace {

// The probe is a keep-alive request: while the page's own navigation is
// pending (a link followed whose page is slow to come), the engine refuses
// every ordinary request of the page at once without sending it, and Reload
// would take that for a portal that does not answer. A keep-alive request,
// made to outlive its page, still goes out; a real network failure still
// rejects it.
constexpr std::string_view kProbeScriptBefore = "(function(){var off=function(){location.replace(";
constexpr std::string_view kProbeScriptAfter =
    ");};fetch(location.origin+'/manifest.webmanifest?desktop-check='+Date.now(),"
    "{method:'HEAD',cache:'no-store',credentials:'omit',keepalive:true})"
    ".then(function(){location.reload();},off);})();";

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

namespace {

std::optional<LauncherMode> mode_of(std::string_view text) {
  for (LauncherMode mode : {LauncherMode::Start, LauncherMode::Offline, LauncherMode::Held}) {
    if (mode_text(mode) == text) return mode;
  }
  return std::nullopt;
}

// `path` is what path_text makes of a URL on the portal origin: read back as
// that URL, it comes out the same.
bool is_path_text(std::string_view portal_origin, std::string_view path) {
  if (!path.starts_with('/')) return false;
  auto page = url::Url::parse(std::string(portal_origin) + std::string(path));
  return page && url::path_text(*page) == path;
}

}  // namespace

bool is_shell_launcher_url(std::string_view portal_origin, std::string_view product_name, const url::Url& page) {
  auto query = page.query();
  if (!query) return false;
  const url::FormPairs pairs = url::form_urldecode(*query);
  if (pairs.size() != 4 || pairs[0].first != "portal" || pairs[1].first != "name" || pairs[2].first != "path" ||
      pairs[3].first != "mode") {
    return false;
  }
  const auto mode = mode_of(pairs[3].second);
  if (!mode || pairs[0].second != portal_origin || pairs[1].second != product_name ||
      !is_path_text(portal_origin, pairs[2].second)) {
    return false;
  }
  // Built again from what it says, byte for byte: no other scheme, host, port,
  // path, spelling of the query or fragment passes.
  return launcher_page_url(portal_origin, product_name, pairs[2].second, *mode).href() == page.href();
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
