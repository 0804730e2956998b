#pragma once
// The URL of the built-in start and offline page and its query, and the
// script with which Reload falls back to that page.
#include <string>
#include <string_view>

#include "url/url.h"

namespace orvel::launcher {

enum class LauncherMode {
  Start,    // the main window at launch: check first, then open
  Offline,  // the portal has just failed to answer: show the card at once
  Held,     // the window's page process keeps ending: show the card and wait for the user
};

// "start", "offline" or "held".
std::string_view mode_text(LauncherMode mode);

// The page's query without a leading "?": portal, name, path and mode, in
// this order, form-urlencoded ("Orvel Doctor" is "Orvel+Doctor", "/" "%2F").
std::string launcher_query(std::string_view portal_origin, std::string_view name, std::string_view path,
                           LauncherMode mode);

// The main window's first URL, relative to the internal origin:
// "index.html?" followed by the query in mode Start.
std::string start_launcher_url(std::string_view portal_origin, std::string_view product_name,
                               std::string_view start_path);

// The offline page for the portal page `page`: orvel://localhost/index.html
// with the query of `portal_origin`, the product name, the page's path text
// and mode Offline. The portal is always `portal_origin`, whatever page.
url::Url offline_launcher_url(std::string_view portal_origin, std::string_view product_name, const url::Url& page);

// The card that waits for the user, for a portal page of the path text `path`:
// orvel://localhost/index.html with the query of `portal_origin`, the product
// name, `path` and mode Held.
url::Url held_launcher_url(std::string_view portal_origin, std::string_view product_name, std::string_view path);

// Whether `page` is the built-in page exactly as the shell builds it for this
// edition: orvel://localhost/index.html with the query of `portal_origin`,
// `product_name`, a path as path_text writes one and a mode of the shell's
// own, and nothing else. The page opens and names whatever its query says, so
// no other query may reach it.
bool is_shell_launcher_url(std::string_view portal_origin, std::string_view product_name, const url::Url& page);

// The script Reload evaluates in a portal page: it probes the page's own
// origin and reloads on any answer, or replaces the page with `offline_url`
// when the network fails.
std::string probe_script(const url::Url& offline_url);

}  // namespace orvel::launcher
