#pragma once
// What the main window's events mean for the whole program.
#include "platform/app.h"
#include "platform/window.h"

namespace orvel::app {

// The main window is gone: the program ends with status 0, also while popups
// and document windows are still open. Every other event changes nothing; a
// close request is never vetoed.
void on_main_window_event(platform::App& app, const platform::WindowEvent& event);

}  // namespace orvel::app
