#include "platform/gtk/website_data.h"

#include <string>

namespace orvel::platform::gtk {

Result<GObjectRef<WebKitWebContext>> persistent_web_context(std::string_view identifier) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..") {
    return fail("the bundle identifier cannot name a folder: " + std::string(identifier));
  }
  std::string name(identifier);
  gchar* data_folder = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
  gchar* cache_folder = g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr);
  gchar* cookie_file = g_build_filename(data_folder, "cookies.sqlite", nullptr);

  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_folder, "base-cache-directory", cache_folder, nullptr));
  auto context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  g_mkdir_with_parents(data_folder, 0700);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookie_file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookie_file);
  g_free(cache_folder);
  g_free(data_folder);
  if (webkit_website_data_manager_is_ephemeral(manager.get())) return fail("the website data is not persistent");
  return context;
}

}  // namespace orvel::platform::gtk
