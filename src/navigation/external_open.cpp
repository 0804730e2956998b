/*
 * Hands URLs to an outside launcher program, with a guard against repeats. claim_external_open
 * keeps the text and time of the last opened link in the Shell's guarded slot. open_externally
 * asks the guard first, then runs the launcher's argv with the URL appended on a detached thread.
 * It uses the App's own ExternalLauncher when one is stored.
 */
#include "navigation/external_open.h"

#include <chrono>
#include <exception>
#include <thread>

#include "common/fatal.h"
#include "platform/spawn.h"

namespace orvel::navigation {

ExternalLauncher ExternalLauncher::system() {
#ifdef __APPLE__
  return {{"/usr/bin/open", "--"}};
#else
  return {{"/usr/bin/xdg-open"}};
#endif
}

bool claim_external_open(Shell& shell, const std::string& url_text, platform::Clock::Instant now) {
  return shell.last_external_open.with([&](std::optional<ExternalOpen>& last) {
    if (last && last->url == url_text) {
      // Whole seconds, fractions cut off: 1.9 s still counts as 1.
      auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - last->at);
      // For example, the same link 1.9 s later counts as 1 and is refused; at 2.0 s it passes.
      if (elapsed.count() <= 1) return false;
    }
    // A different link, or the same link once the window has passed, replaces the slot.
    last = ExternalOpen{url_text, now};
    return true;
  });
}

void open_externally(Shell& shell, platform::Clock& clock, const url::Url& url, const ExternalLauncher& launcher) {
  const std::string& text = url.href();
  if (!claim_external_open(shell, text, clock.now())) return;

  std::vector<std::string> argv = launcher.argv_prefix;
  argv.push_back(text);
  try {
    // Each opening waits for its launcher on its own thread, so no handler ever does.
    std::thread([argv = std::move(argv)] { (void)platform::run_silently(argv); }).detach();
  } catch (const std::exception& error) {
    fatal_stop("failed to spawn thread", error.what());
  }
}

void open_externally(platform::App& app, Shell& shell, const url::Url& url) {
  auto launcher = app.state<ExternalLauncher>();
  open_externally(shell, app.clock(), url, launcher ? *launcher : ExternalLauncher::system());
}

}  // namespace orvel::navigation
