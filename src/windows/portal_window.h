#pragma once
// Windows that show the portal: the main window (built by setup) and the popups
// that portal pages open.
#include <memory>
#include <string>

#include "shell/shell.h"
#include "platform/app.h"
#include "platform/window.h"

namespace orvel::windows {

// Popups open at this inner size unless the page asks for another, never smaller
// than the minimum.
inline constexpr platform::LogicalSize kPopupSize{1200, 820};
inline constexpr platform::LogicalSize kPopupMinSize{640, 480};

// The recipe of a portal window, not yet built: the product name as title, the
// sizes given in logical points, dropped files handed to the page, page clipboard
// access, no link previews, the shell's user agent, and the navigation (portal
// mode), new-window, page-load, download and page-process handlers.
platform::WindowSpec build_portal_window(platform::App& app, std::shared_ptr<Shell> shell, std::string label,
                                         platform::FirstUrl first_url, double width, double height,
                                         double min_width, double min_height);

// Builds the popup a portal page asked for, labelled portal-N, on about:blank (the
// webview then loads the requested page into it) with the opener's configuration,
// at the requested position and size. nullptr when it cannot be built.
std::shared_ptr<platform::Window> open_portal_popup(platform::App& app, const std::shared_ptr<Shell>& shell,
                                                    platform::NewWindowRequest request);

}  // namespace orvel::windows
