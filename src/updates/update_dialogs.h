#pragma once
// The update checks' message dialogs: sheets on the main window, free-standing
// when there is none.
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/dialog.h"

namespace orvel::updates {

// Empty title and message, information level, one OK button, and the window
// labelled "main" as parent when it exists at this moment.
platform::MessageDialog message_dialog(platform::App& app);

// Shows a one-button dialog and waits until it is closed; the answer does not matter.
void show_message(platform::App& app, std::string_view title, std::string message, platform::DialogLevel level);

}  // namespace orvel::updates
