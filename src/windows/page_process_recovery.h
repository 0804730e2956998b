#pragma once
// What a window does when the process behind its page ends unexpectedly (a
// crash, an out-of-memory kill): it comes back by itself, once; a page that
// ends its process again soon after is left for the user to retry.
#include <chrono>
#include <memory>

#include "shell/shell.h"
#include "platform/app.h"
#include "platform/window.h"

namespace orvel::windows {

// Two ends of a window's page process closer together than this mean a page
// that keeps ending it.
inline constexpr std::chrono::seconds kPageProcessRepeat{30};

// Portal windows go through Reload's probe: back to the page they showed when
// the portal answers, else the offline card. Ended again within
// kPageProcessRepeat, the window shows the card that waits for the user.
platform::PageProcessEndedHandler portal_page_process_handler(platform::App& app, std::shared_ptr<Shell> shell);

// Document windows load their document again. Ended again within
// kPageProcessRepeat, the window stays as it is until the user reloads it.
platform::PageProcessEndedHandler document_page_process_handler(platform::App& app);

}  // namespace orvel::windows
