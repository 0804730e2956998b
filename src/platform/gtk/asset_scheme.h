#pragma once
// The internal asset scheme on which the built-in page is served.
#include <webkit2/webkit2.h>

namespace orvel::platform::gtk {

class GtkBackend;

// Registers the scheme on `context` once, as secure and CORS-enabled; every
// request is answered by the asset server on the shared runtime and handed back
// to WebKit on the main thread.
void register_asset_scheme(GtkBackend& backend, WebKitWebContext* context);

}  // namespace orvel::platform::gtk
