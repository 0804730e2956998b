#pragma once
// The download handler every window gets: it decides whether a download may
// start and where it is saved, and reports how it ended.
#include <memory>

#include "shell/shell.h"
#include "platform/app.h"
#include "platform/window.h"

namespace orvel::downloads {

// On the main thread. A request is answered true with its destination replaced
// by a reserved, free path in the download folder, or false (cancelled, nothing
// reserved) when its URL is not accepted. An end takes back the URL's oldest
// reservation and, while `window` is still open, announces a saved file and
// shows the result on it; it is answered true.
bool handle_download(const std::shared_ptr<Shell>& shell, platform::App& app, platform::Window& window,
                     platform::DownloadEvent& event);

// The handler as windows take it; it holds the one Shell reference.
platform::DownloadHandler make_download_handler(platform::App& app, std::shared_ptr<Shell> shell);

}  // namespace orvel::downloads
