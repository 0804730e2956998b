#include "platform/gtk/website_data.h"

#include <filesystem>
#include <optional>
#include <string>

#include "files/create_folders.h"
#include "files/paths.h"

namespace orvel::platform::gtk {
namespace {

// The program's own folder under one of the user's XDG folders, by the same
// rules as its settings (GLib's would take a relative XDG_DATA_HOME as it is).
Result<std::string> own_folder(const std::optional<std::filesystem::path>& base, std::string_view identifier) {
  if (!base) return fail("no home folder for the website data");
  return (*base / std::string(identifier)).string();
}

}  // namespace

Result<GObjectRef<WebKitWebContext>> persistent_web_context(std::string_view identifier) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..") {
    return fail("the bundle identifier cannot name a folder: " + std::string(identifier));
  }
  auto data = own_folder(files::data_home(), identifier);
  if (!data) return Unexpected<Error>{data.error()};
  auto cache = own_folder(files::cache_home(), identifier);
  if (!cache) return Unexpected<Error>{cache.error()};
  // Made here, as WebKit would make them readable by all: they hold the
  // portal's sign-in, and the XDG folders above them are the user's alone.
  (void)files::create_folders(*data, 0700);
  (void)files::create_folders(*cache, 0700);
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data->c_str(), "base-cache-directory", cache->c_str(), nullptr));
  if (webkit_website_data_manager_is_ephemeral(manager.get())) return fail("the website data is not persistent");
  return GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

void keep_cookies_on_disk(WebKitWebContext* context, std::string_view identifier) {
  auto data = own_folder(files::data_home(), identifier);
  if (!data) return;
  std::string cookie_file = *data + "/cookies.sqlite";
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace orvel::platform::gtk
