#pragma once
// WebKit's download signals, mapped onto the download handler of the window
// whose view started the download.
#include <webkit2/webkit2.h>

namespace orvel::platform::gtk {

class GtkBackend;

// Each download is reported to its window's handler twice: when WebKit asks
// for a destination (the handler may change it, or refuse the download) and
// when it has ended. A download the handler refused is not reported again.
void connect_download_signals(GtkBackend& backend, WebKitWebContext* context);

}  // namespace orvel::platform::gtk
