#include "app/main_window_events.h"

namespace orvel::app {

void on_main_window_event(platform::App& app, const platform::WindowEvent& event) {
  // App::exit falls back to ending the process itself, still with status 0,
  // when the event loop no longer takes requests.
  if (event.kind == platform::WindowEventKind::Destroyed) app.exit(0);
}

}  // namespace orvel::app
