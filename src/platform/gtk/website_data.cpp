#include "platform/gtk/website_data.h"

#include <string>

namespace orvel::platform::gtk {
namespace {

// The program's own folder under one of the user's XDG folders.
std::string own_folder(const gchar* base, std::string_view identifier) {
  gchar* folder = g_build_filename(base, std::string(identifier).c_str(), nullptr);
  std::string path(folder);
  g_free(folder);
  return path;
}

}  // namespace

Result<GObjectRef<WebKitWebContext>> persistent_web_context(std::string_view identifier) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..") {
    return fail("the bundle identifier cannot name a folder: " + std::string(identifier));
  }
  std::string data = own_folder(g_get_user_data_dir(), identifier);
  std::string cache = own_folder(g_get_user_cache_dir(), identifier);
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  if (webkit_website_data_manager_is_ephemeral(manager.get())) return fail("the website data is not persistent");
  return GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

void keep_cookies_on_disk(WebKitWebContext* context, std::string_view identifier) {
  std::string data = own_folder(g_get_user_data_dir(), identifier);
  g_mkdir_with_parents(data.c_str(), 0700);
  std::string cookie_file = data + "/cookies.sqlite";
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace orvel::platform::gtk
