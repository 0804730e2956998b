// The operating system's services behind the window layer: the recently used
// files, the file manager and the user's download folder.
#include <gio/gio.h>

#include "platform/gtk/gtk_backend_impl.h"

namespace orvel::platform::gtk {

// The nearest Linux record of a finished download: the file joins the recently
// used files, where file choosers and desktop shells show it.
void GtkBackend::announce_download_finished(const std::filesystem::path& path) {
  auto announce = [path] {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
  };
  if (is_main_thread()) {
    announce();
  } else {
    post(announce);
  }
}

// Asks the desktop's file manager, over the session bus, to show the folder
// with the file selected. Nothing is reported when no file manager answers.
Result<void> GtkBackend::reveal_in_file_manager(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return fail("not a file path: " + path.string());
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = error ? error->message : "no session bus";
    g_clear_error(&error);
    g_free(uri);
    return fail(message);
  }
  const gchar* uris[] = {uri, nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
  g_free(uri);
  return {};
}

std::optional<std::filesystem::path> GtkBackend::downloads_folder() const {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!folder || !*folder) return std::nullopt;
  return std::filesystem::path(folder);
}

}  // namespace orvel::platform::gtk
