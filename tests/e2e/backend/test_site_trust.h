#pragma once
// Points WebKit at an HTTPS site of LocalHttpServer: https requests go through
// the server acting as their proxy, and the site's certificate, made for this
// run, is trusted for its host.
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "local_http_server.h"

namespace orvel::testing {

Result<void> reach_through(WebKitWebContext* context, const LocalHttpServer& site);
// Back to the system's own proxy settings.
void stop_reaching_through(WebKitWebContext* context);

}  // namespace orvel::testing
