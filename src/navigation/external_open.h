#pragma once
// Hands URLs the shell does not show itself to the system's default handler:
// the browser for web links, the mail, phone or messages application for the rest.
#include <string>
#include <vector>

#include "shell/shell.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "url/url.h"

namespace orvel::navigation {

// The program that opens a URL with the user's default application: its absolute
// path and the arguments that precede the URL. An App may carry another one as
// typed state (tests stand a script in for it); without one the system's is used.
struct ExternalLauncher {
  std::vector<std::string> argv_prefix;

  // /usr/bin/open -- on macOS, /usr/bin/xdg-open elsewhere. A serialised URL
  // starts with its scheme, so it can never be read as an option.
  static ExternalLauncher system();
};

// The repeat guard: true when `url_text` may be handed over at `now`, which then
// becomes the last link opened. The same text again within two whole seconds of
// the last opening is refused and leaves the slot as it was.
bool claim_external_open(Shell& shell, const std::string& url_text, platform::Clock::Instant now);

// Hands `url` over on a detached thread of its own unless the guard refuses it.
// Reports nothing: a launcher that cannot start or that fails is ignored.
void open_externally(Shell& shell, platform::Clock& clock, const url::Url& url,
                     const ExternalLauncher& launcher = ExternalLauncher::system());

// The same with the application's clock and launcher.
void open_externally(platform::App& app, Shell& shell, const url::Url& url);

}  // namespace orvel::navigation
