/*
 * Describes portal windows as WindowSpecs. build_portal_window fills in the title, sizes, webview
 * options and user agent, plus the navigation, new-window, page-load, download and page-process
 * handlers. open_portal_popup starts from that spec, lets the opening page's request override
 * position and size, and then builds the popup.
 */
#include "windows/portal_window.h"

#include "downloads/download_handler.h"
#include "navigation/navigation_handlers.h"
#include "prefs/zoom.h"
#include "windows/page_process_recovery.h"
#include "windows/user_agent.h"
#include "windows/window_label.h"

namespace orvel::windows {

platform::WindowSpec build_portal_window(platform::App& app, std::shared_ptr<Shell> shell, std::string label,
                                         platform::FirstUrl first_url, double width, double height,
                                         double min_width, double min_height) {
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.first_url = std::move(first_url);
  spec.title = shell->selected_flavour.productName;
  spec.inner_size = {width, height};
  spec.min_inner_size = platform::LogicalSize{min_width, min_height};
  // The portal takes dropped files itself (uploads) and uses the clipboard.
  spec.native_drop_handling = false;
  spec.clipboard_access = true;
  spec.link_previews = false;
  spec.user_agent = user_agent(shell->app_version);

  // These handlers capture app by reference, so app must outlive any window built from the spec.
  spec.on_navigation = [&app, shell](const url::Url& target) {
    return navigation::decide_navigation(app, shell, target, /*document_mode=*/false);
  };
  spec.on_new_window = [&app, shell](const url::Url& target, platform::NewWindowRequest request) {
    return navigation::handle_new_window(app, shell, target, std::move(request));
  };
  spec.on_page_load = prefs::page_load_handler(shell);
  spec.on_download = downloads::make_download_handler(app, shell);
  spec.on_page_process_ended = portal_page_process_handler(app, shell);
  // The spec is not built here; the caller decides when build_window runs.
  return spec;
}

std::shared_ptr<platform::Window> open_portal_popup(platform::App& app, const std::shared_ptr<Shell>& shell,
                                                    platform::NewWindowRequest request) {
  // The number is taken before the build, so a failed build leaves a gap.
  auto label = next_window_label(*shell, kPortalStem);
  auto spec = build_portal_window(app, shell, std::move(label),
                                  platform::FirstUrl{platform::FirstUrl::Kind::External, "about:blank"},
                                  kPopupSize.width, kPopupSize.height, kPopupMinSize.width, kPopupMinSize.height);
  // A position or size asked for by the opening page replaces the popup defaults; the minimum size
  // stays kPopupMinSize.
  if (request.position) spec.position = request.position;
  if (request.size) spec.inner_size = *request.size;
  spec.configuration = std::move(request.opener_configuration);

  auto window = app.build_window(std::move(spec));
  // A failed build yields nullptr and passes no error on.
  if (!window) return nullptr;
  return std::move(window).value();
}

}  // namespace orvel::windows
