/*
 * Builds the update message dialogs, parented to the "main" window when one exists, and shows them
 * while the calling thread waits.
 */
#include "updates/update_dialogs.h"

namespace orvel::updates {

platform::MessageDialog message_dialog(platform::App& app) {
  platform::MessageDialog dialog;
  // Windows are only looked at on the main thread.
  const bool has_main = app.on_main([&app] { return app.find_window("main") != nullptr; });
  if (has_main) dialog.parent_label = "main";
  return dialog;
}

void show_message(platform::App& app, std::string_view title, std::string message, platform::DialogLevel level) {
  platform::MessageDialog dialog = message_dialog(app);
  dialog.level = level;
  dialog.title = std::string(title);
  dialog.message = std::move(message);
  // Waiting on .get() blocks this thread until the dialog closes.
  dialog.buttons.reset();
  app.show_dialog(std::move(dialog)).get();
}

}  // namespace orvel::updates
