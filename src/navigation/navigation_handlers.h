#pragma once
// The navigation and new-window handlers every window carries: they decide by
// the policy and act on the decision through the window layer.
#include <memory>

#include "navigation/navigation_decision.h"
#include "shell/shell.h"
#include "platform/app.h"
#include "platform/window.h"
#include "url/url.h"

namespace orvel::navigation {

// The decision for a navigation of a window of the given mode: the window's
// chain, except that the shell's own page loads only as the shell builds it
// (any other form of it is blocked, and nothing goes to the system).
NavigationDecision window_navigation_decision(const Shell& shell, const url::Url& url, bool document_mode);

// True lets the navigation proceed in place; false cancels it after opening a
// document window or handing the URL to the system, as decided.
bool decide_navigation(platform::App& app, const std::shared_ptr<Shell>& shell, const url::Url& url,
                       bool document_mode);

// The window the page gets (a portal popup), or nullptr to refuse the request
// after opening a document window or handing the URL to the system, as decided.
std::shared_ptr<platform::Window> handle_new_window(platform::App& app, const std::shared_ptr<Shell>& shell,
                                                    const url::Url& url, platform::NewWindowRequest request);

}  // namespace orvel::navigation
