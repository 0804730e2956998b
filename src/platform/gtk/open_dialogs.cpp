#include "platform/gtk/open_dialogs.h"

#include <gtk/gtk.h>

namespace orvel::platform::gtk {

void cancel_open_dialogs() {
  // An answer may close other dialogs or open new ones: each dialog of the
  // list is held until the end, and one that has gone meanwhile is left alone.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) g_object_ref(item->data);
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window) && !gtk_widget_in_destruction(window)) {
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
  }
  g_list_free_full(toplevels, g_object_unref);
}

}  // namespace orvel::platform::gtk
