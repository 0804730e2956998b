#pragma once
// The real window layer: GTK 3 windows with WebKitGTK web views.
#include <memory>

#include "platform/backend.h"

namespace orvel::platform::gtk {

// Call on the thread that will run the event loop, while it is the only one;
// that thread becomes the main thread. Chooses WebKit's renderer for the machine.
std::unique_ptr<platform::Backend> make_backend();

}  // namespace orvel::platform::gtk
