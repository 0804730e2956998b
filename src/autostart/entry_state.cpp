#include "autostart/entry_state.h"

#include <glib.h>

#include <memory>

#include "files/small_file.h"

namespace orvel::autostart {

// GLib's reader is the one GNOME's and Xfce's sessions read autostart
// entries with; a file it refuses is no entry to them.
EntryState entry_state(const std::filesystem::path& file) {
  const auto text = files::read_small_file(file);
  if (!text) return EntryState::Absent;
  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr) ||
      !g_key_file_has_group(keys.get(), G_KEY_FILE_DESKTOP_GROUP)) {
    return EntryState::Absent;
  }
  GError* error = nullptr;
  const bool hidden = g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, &error);
  // A missing or unreadable Hidden key hides nothing.
  if (error != nullptr) {
    g_error_free(error);
    return EntryState::Starts;
  }
  return hidden ? EntryState::Hidden : EntryState::Starts;
}

EntryState login_state(const std::vector<std::filesystem::path>& folders, std::string_view file_name) {
  for (const auto& folder : folders) {
    if (const auto state = entry_state(folder / file_name); state != EntryState::Absent) return state;
  }
  return EntryState::Absent;
}

}  // namespace orvel::autostart
