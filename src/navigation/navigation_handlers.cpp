#include "navigation/navigation_handlers.h"

#include "launcher/launcher.h"
#include "navigation/decision_chains.h"
#include "navigation/external_open.h"
#include "navigation/url_tests.h"
#include "windows/document_window.h"
#include "windows/portal_window.h"

namespace orvel::navigation {

NavigationDecision window_navigation_decision(const Shell& shell, const url::Url& url, bool document_mode) {
  const NavigationDecision decision = navigation_decision(shell.policy, url, document_mode);
  // The start and offline page opens the portal its query names, under the
  // name its query gives, and sends the system what it cannot show: a page,
  // or a frame in it, must not choose those. The shell's own forms of it
  // (start, Reload's offline page, the held card) always pass.
  if (decision == NavigationDecision::Allow && is_internal_url(url) &&
      !launcher::is_shell_launcher_url(shell.portal_origin, shell.selected_flavour.productName, url)) {
    return NavigationDecision::Block;
  }
  return decision;
}

bool decide_navigation(platform::App& app, const std::shared_ptr<Shell>& shell, const url::Url& url,
                       bool document_mode) {
  switch (window_navigation_decision(*shell, url, document_mode)) {
    case NavigationDecision::Allow:
      return true;
    case NavigationDecision::OpenDocumentWindow:
      windows::open_document_window(app, shell, url);
      return false;
    case NavigationDecision::OpenExternally:
      open_externally(app, *shell, url);
      return false;
    case NavigationDecision::OpenPortalWindow:  // not a navigation decision
    case NavigationDecision::Block:
      return false;
  }
  return false;
}

std::shared_ptr<platform::Window> handle_new_window(platform::App& app, const std::shared_ptr<Shell>& shell,
                                                    const url::Url& url, platform::NewWindowRequest request) {
  switch (decide_new_window(shell->policy, url)) {
    case NavigationDecision::OpenPortalWindow:
      // The popup takes over the opener's configuration; the request keeps nothing.
      return windows::open_portal_popup(app, shell, std::move(request));
    case NavigationDecision::OpenDocumentWindow:
      windows::open_document_window(app, shell, url);
      return nullptr;
    case NavigationDecision::OpenExternally:
      open_externally(app, *shell, url);
      return nullptr;
    case NavigationDecision::Allow:  // a new window is never left to the webview
    case NavigationDecision::Block:
      return nullptr;
  }
  return nullptr;
}

}  // namespace orvel::navigation
