#pragma once
// Message dialogs: modal GtkMessageDialogs, attached to their parent window
// when it exists, whose answer arrives through a callback.
#include <gtk/gtk.h>

#include <functional>

#include "platform/dialog.h"

namespace orvel::platform::gtk {

// Answers OK for the single OK button, the label of an own button, and Cancel
// for every other ending (Escape, the close button, the parent going away).
void show_message_dialog(GtkWindow* parent, MessageDialog dialog, std::function<void(DialogAnswer)> on_answer);

}  // namespace orvel::platform::gtk
