#pragma once
// The real window layer: GTK 3 windows with WebKitGTK web views.
#include <memory>

#include "platform/backend.h"

namespace orvel::platform::gtk {

// Call on the thread that will run the event loop, before the program starts a
// thread of its own; that thread becomes the main thread. Chooses WebKit's
// renderer for the machine. The window layer changes the environment here and
// while it is initialised, and a thread reading it meanwhile could find it
// half-changed; the one thread that runs before, JavaScriptCore's memory
// scavenger (started as the libraries load), reads none.
std::unique_ptr<platform::Backend> make_backend();

}  // namespace orvel::platform::gtk
