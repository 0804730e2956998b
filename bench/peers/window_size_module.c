// A GTK module that gives a program's top-level windows a chosen size before
// they are first realized, for programs that take no size on their command
// line (WebKitGTK's MiniBrowser). A window is never resized once on screen.
//
//   GTK_MODULES=/path/libwindow_size_module.so ORVEL_BENCH_WINDOW_SIZE=1440x938 program
#include <gtk/gtk.h>
#include <stdio.h>

static int width;
static int height;

// Emission hooks run after the class handler of "show", which for a window
// already maps it; so the size is set when a widget inside the window is shown,
// which happens while the window is still being put together.
static gboolean on_show(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer data) {
  (void)hint;
  (void)data;
  if (count < 1) return TRUE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(g_value_get_object(&values[0])));
  if (!GTK_IS_WINDOW(toplevel) || gtk_window_get_window_type(GTK_WINDOW(toplevel)) != GTK_WINDOW_TOPLEVEL) return TRUE;
  if (gtk_widget_get_realized(toplevel) || g_object_get_data(G_OBJECT(toplevel), "orvel-bench-sized")) return TRUE;
  g_object_set_data(G_OBJECT(toplevel), "orvel-bench-sized", GINT_TO_POINTER(1));
  gtk_window_resize(GTK_WINDOW(toplevel), width, height);
  return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
  (void)argc;
  (void)argv;
  const char* size = g_getenv("ORVEL_BENCH_WINDOW_SIZE");
  if (!size || sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return;
  // Modules are loaded before GTK's classes exist; the signal needs its class.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, on_show, NULL, NULL);
}
