#include "platform/gtk/deferred_theme.h"

#include <gtk/gtk.h>

extern "C" void orvel_deferred_theme_register_resource(void);

namespace orvel::platform::gtk {

namespace {
constexpr const char* kThemeVariable = "GTK_THEME";
}

DeferredTheme DeferredTheme::begin() {
  const char* chosen = g_getenv(kThemeVariable);
  if (chosen && *chosen) return DeferredTheme(false);
  orvel_deferred_theme_register_resource();
  g_setenv(kThemeVariable, "OrvelDeferred", TRUE);
  return DeferredTheme(true);
}

void DeferredTheme::settle() {
  if (!deferred_) return;
  gtk_settings_get_default();
  // Gone before WebKit starts its processes, which inherit the environment,
  // and before anything the shell opens does.
  g_unsetenv(kThemeVariable);
}

void DeferredTheme::load() {
  if (!deferred_) return;
  deferred_ = false;
  // GTK reloads its theme whenever the theme's name is said to have changed;
  // without the variable it now takes the name from its settings.
  g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-theme-name");
}

}  // namespace orvel::platform::gtk
