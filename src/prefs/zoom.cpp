/*
 * Keeps the Shell's one zoom factor and pushes it to windows. zoom_action steps the stored factor,
 * applies it to the qualifying open windows and saves it; page_load_handler binds handle_page_load
 * so each window re-applies the stored factor after a portal page loads.
 */
#include "prefs/zoom.h"

#include <cmath>
#include <limits>

#include "shell/shell.h"
#include "navigation/url_tests.h"
#include "prefs/preferences_file.h"

namespace orvel::prefs {

void restore_zoom(Shell& shell) { shell.zoom.set(read_preferences(shell)); }

// A window whose current_url fails is skipped, and set_zoom errors are ignored, so one window
// cannot stop the rest.
void apply_zoom(platform::App& app, const Shell& shell, double factor) {
  for (auto& window : app.windows()) {
    auto page = window->current_url();
    if (!page) continue;
    if (navigation::is_allowed_origin(shell.policy.allowed_origins, *page) || navigation::is_internal_url(*page)) {
      (void)window->set_zoom(factor);
    }
  }
}

void zoom_action(platform::App& app, Shell& shell, ZoomAction action) {
  // The stepped factor is stored and returned by the same with() call, so exactly that value is
  // applied and written.
  double factor = shell.zoom.with([action](double& zoom) { return zoom = step_zoom(zoom, action); });
  apply_zoom(app, shell, factor);
  write_preferences(shell, factor);
}

void handle_page_load(const Shell& shell, platform::Window& window, platform::PageLoadPhase phase,
                      const url::Url& page) {
  if (phase != platform::PageLoadPhase::Finished) return;
  if (!navigation::is_allowed_origin(shell.policy.allowed_origins, page)) return;
  double factor = shell.zoom.get();
  // A factor of 1.0 is left unset; internal pages are not matched here, unlike in apply_zoom.
  if (std::abs(factor - 1.0) > std::numeric_limits<double>::epsilon()) (void)window.set_zoom(factor);
}

platform::PageLoadHandler page_load_handler(std::shared_ptr<const Shell> shell) {
  return [shell = std::move(shell)](platform::Window& window, platform::PageLoadPhase phase, const url::Url& page) {
    handle_page_load(*shell, window, phase, page);
  };
}

}  // namespace orvel::prefs
