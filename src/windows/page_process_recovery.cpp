#include "windows/page_process_recovery.h"

#include <optional>
#include <string>

#include "launcher/launcher.h"
#include "navigation/url_tests.h"

namespace orvel::windows {
namespace {

using Instant = platform::Clock::Instant;

// Whether the previous end lies within kPageProcessRepeat; remembers this one.
bool ended_again_soon(std::optional<Instant>& last_end, Instant now) {
  bool soon = last_end && now - *last_end < kPageProcessRepeat;
  last_end = now;
  return soon;
}

// The portal path a portal window's page stands for: a portal page's own path
// text, the path the start and offline page was given, else the start path.
std::string portal_path_of(const Shell& shell, const Result<url::Url>& page) {
  if (!page) return shell.start_path;
  if (navigation::is_allowed_origin(shell.policy.allowed_origins, *page)) return url::path_text(*page);
  if (navigation::is_internal_url(*page) && page->query()) {
    for (auto& [key, value] : url::form_urldecode(*page->query())) {
      if (key == "path") return value;
    }
  }
  return shell.start_path;
}

}  // namespace

platform::PageProcessEndedHandler portal_page_process_handler(platform::App& app, std::shared_ptr<Shell> shell) {
  auto last_end = std::make_shared<std::optional<Instant>>();
  return [&app, shell, last_end](platform::Window& window) {
    bool again = ended_again_soon(*last_end, app.clock().now());
    auto page = window.current_url();
    const std::string& name = shell->selected_flavour.productName;
    if (again) {
      (void)window.load_url(launcher::held_launcher_url(shell->portal_origin, name, portal_path_of(*shell, page)));
      return;
    }
    // Reload's probe, run in an empty page at the address of the page that was
    // shown: the dead page itself can run nothing.
    if (page && navigation::is_allowed_origin(shell->policy.allowed_origins, *page)) {
      auto offline = launcher::offline_launcher_url(shell->portal_origin, name, *page);
      if (window.load_script_page(*page, launcher::probe_script(offline))) return;
    }
    (void)window.reload();
  };
}

platform::PageProcessEndedHandler document_page_process_handler(platform::App& app) {
  auto last_end = std::make_shared<std::optional<Instant>>();
  return [&app, last_end](platform::Window& window) {
    if (ended_again_soon(*last_end, app.clock().now())) return;
    (void)window.reload();
  };
}

}  // namespace orvel::windows
