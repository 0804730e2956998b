// The least a program needs to show a page with WebKitGTK: one GtkWindow, one
// WebKitWebView, the page. The benchmark's yardstick for what the engine and
// the toolkit cost by themselves.
//
//   bare_webview URL
//
// The window is 1440 x 900, centred, like the shell's main window; without a
// GPU render node it turns hardware acceleration off, as the shell does. The
// renderer environment the shell sets for itself (WEBKIT_DISABLE_DMABUF_RENDERER)
// comes from the benchmark, which states it.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean has_render_node(void) {
  GDir* folder = g_dir_open("/dev/dri", 0, NULL);
  if (!folder) return FALSE;
  gboolean found = FALSE;
  for (const char* name; !found && (name = g_dir_read_name(folder));) found = g_str_has_prefix(name, "renderD");
  g_dir_close(folder);
  return found;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: bare_webview URL\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
