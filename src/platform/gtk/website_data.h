#pragma once
// The one web context every window's view is made from, on persistent website
// data, so that the portal's sign-in is shared by all windows and survives a restart.
#include <webkit2/webkit2.h>

#include <string_view>

#include "common/result.h"
#include "platform/gtk/gobject_ref.h"

namespace orvel::platform::gtk {

// Website data under the XDG data folder and the cache under the XDG cache
// folder, each in a folder named by the bundle identifier.
Result<GObjectRef<WebKitWebContext>> persistent_web_context(std::string_view identifier);

// Cookies in a database in that data folder (WebKitGTK keeps them in memory
// unless told otherwise). Needed before the first page makes a request, not
// before the context's web process starts.
void keep_cookies_on_disk(WebKitWebContext* context, std::string_view identifier);

}  // namespace orvel::platform::gtk
