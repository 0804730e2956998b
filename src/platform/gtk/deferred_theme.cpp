#include "platform/gtk/deferred_theme.h"

#include <gtk/gtk.h>

extern "C" void orvel_deferred_theme_register_resource(void);

namespace orvel::platform::gtk {

namespace {
constexpr const char* kThemeVariable = "GTK_THEME";
constexpr const char* kThemeName = "OrvelDeferred";
// Where GTK looks first for the style sheet of a theme of that name.
constexpr const char* kStyleSheet = "/org/gtk/libgtk/theme/OrvelDeferred/gtk.css";
}  // namespace

DeferredTheme DeferredTheme::begin() {
  const char* chosen = g_getenv(kThemeVariable);
  if (chosen && *chosen) return DeferredTheme(false);
  // Registered once a process: the resource is static, and registering it
  // again would link it to itself.
  if (!g_resources_get_info(kStyleSheet, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) {
    orvel_deferred_theme_register_resource();
  }
  g_setenv(kThemeVariable, kThemeName, TRUE);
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
