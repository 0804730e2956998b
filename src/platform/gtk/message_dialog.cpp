/*
 * Shows a modal GtkMessageDialog and turns however it ends into exactly one DialogAnswer delivered
 * through a callback. show_message_dialog builds the dialog with either a single OK button or two
 * own buttons, then heap-allocates a PendingAnswer holding the dialog description and the
 * callback, which the widget owns as object data. The response handler maps the response id to an
 * answer and the destroy handler answers Cancel. Both take the callback out of PendingAnswer
 * before calling it, so whichever runs first answers and the other finds nothing to call.
 */
#include "platform/gtk/message_dialog.h"

#include <string>

namespace orvel::platform::gtk {
namespace {

// Ids for the two own buttons are positive, so they cannot collide with GTK's predefined
// responses, which are all negative.
constexpr int kFirstButton = 1;
constexpr int kSecondButton = 2;

struct PendingAnswer {
  MessageDialog dialog;
  std::function<void(DialogAnswer)> on_answer;
};

// Button labels are read with mnemonics; a literal "_" is written "__".
std::string button_label(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Example: "Save_as" becomes "Save__as", so GTK shows the underscore instead of underlining
    // the "a".
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Any response other than an own button's id, or OK in the single-button case, leaves the answer
// at Cancel; for example, Escape arrives as GTK_RESPONSE_DELETE_EVENT.
void on_response(GtkDialog* widget, int response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  DialogAnswer answer = DialogAnswer::cancel();
  if (pending->dialog.buttons) {
    if (response == kFirstButton) answer = DialogAnswer::button(pending->dialog.buttons->first);
    if (response == kSecondButton) answer = DialogAnswer::button(pending->dialog.buttons->second);
  } else if (response == GTK_RESPONSE_OK) {
    answer = DialogAnswer::ok();
  }
  // The callback is emptied before the widget is destroyed, because destruction emits "destroy",
  // whose handler would otherwise answer Cancel a second time.
  auto on_answer = std::move(pending->on_answer);
  pending->on_answer = nullptr;
  gtk_widget_destroy(GTK_WIDGET(widget));
  if (on_answer) on_answer(std::move(answer));
}

}  // namespace

void show_message_dialog(GtkWindow* parent, MessageDialog dialog, std::function<void(DialogAnswer)> on_answer) {
  GtkMessageType type = dialog.level == DialogLevel::Warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // With own buttons GTK adds none of its own; the two are added below with ids 1 and 2.
  GtkButtonsType buttons = dialog.buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK;
  // The title goes through "%s", so a '%' in it is shown as it is.
  GtkWidget* widget = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
                                             "%s", dialog.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  if (dialog.buttons) {
    gtk_dialog_add_button(GTK_DIALOG(widget), button_label(dialog.buttons->first).c_str(), kFirstButton);
    gtk_dialog_add_button(GTK_DIALOG(widget), button_label(dialog.buttons->second).c_str(), kSecondButton);
    // Enter picks the first own button, or OK when there are no own buttons.
    gtk_dialog_set_default_response(GTK_DIALOG(widget), kFirstButton);
  } else {
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  }
  auto* pending = new PendingAnswer{std::move(dialog), std::move(on_answer)};
  // The destroy notify frees PendingAnswer together with the widget; the two handlers get the same
  // pointer and rely on it living as long as the widget.
  g_object_set_data_full(G_OBJECT(widget), "orvel-pending-answer", pending,
                         [](gpointer data) { delete static_cast<PendingAnswer*>(data); });
  g_signal_connect(widget, "response", G_CALLBACK(on_response), pending);
  // Whatever ends the dialog without a response (its parent destroyed with it)
  // still answers, with Cancel.
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* pending = static_cast<PendingAnswer*>(data);
                     auto on_answer = std::move(pending->on_answer);
                     pending->on_answer = nullptr;
                     if (on_answer) on_answer(DialogAnswer::cancel());
                   }),
                   pending);
  // Returns at once; the answer comes later from the main loop through one of the two handlers.
  gtk_widget_show(widget);
}

}  // namespace orvel::platform::gtk
