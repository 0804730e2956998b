#pragma once
// Applying the one application-wide zoom factor to windows, at once and after loads.
#include <memory>

#include "platform/app.h"
#include "platform/window.h"
#include "prefs/zoom_steps.h"

namespace orvel {
class Shell;
}

namespace orvel::prefs {

// Step 1 of setup: the remembered factor into the Shell.
void restore_zoom(Shell& shell);

// Sets `factor` on every window that shows a portal page or one of the shell's
// own pages; document windows and blank pages keep their zoom.
void apply_zoom(platform::App& app, const Shell& shell, double factor);

// A zoom menu item: step the stored factor, apply it, remember it in the file.
void zoom_action(platform::App& app, Shell& shell, ZoomAction action);

// After a portal page finished loading, re-applies a factor other than 1.0.
void handle_page_load(const Shell& shell, platform::Window& window, platform::PageLoadPhase phase,
                      const url::Url& page);

// handle_page_load bound to the Shell, for a window's on_page_load.
platform::PageLoadHandler page_load_handler(std::shared_ptr<const Shell> shell);

}  // namespace orvel::prefs
