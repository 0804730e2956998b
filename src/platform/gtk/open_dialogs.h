#pragma once

namespace orvel::platform::gtk {

// Main thread. Every dialog on screen answers Cancel, as if the user had
// pressed Escape: the program's own dialogs tell their callers so, and a
// dialog that runs a loop of its own (the print dialog) ends it without
// starting what it offers.
void cancel_open_dialogs();

}  // namespace orvel::platform::gtk
