#pragma once
// The ids of the program's own menu items; the menu-event handler receives them.
#include <string_view>

namespace orvel::menu::ids {

inline constexpr std::string_view kPrint = "print";
inline constexpr std::string_view kReload = "reload";
inline constexpr std::string_view kZoomReset = "zoom-reset";
inline constexpr std::string_view kZoomIn = "zoom-in";
inline constexpr std::string_view kZoomOut = "zoom-out";
inline constexpr std::string_view kSupport = "support";
inline constexpr std::string_view kWebsite = "website";
inline constexpr std::string_view kCheckUpdates = "check-updates";
inline constexpr std::string_view kAutostart = "autostart";

}  // namespace orvel::menu::ids
