#pragma once
#include <string>
#include <string_view>

namespace orvel::windows {

// Every window's user agent: a Safari-like text ending in the product token
// OrvelDesktop and the application version.
inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) OrvelDesktop/{}";

// USER_AGENT with `app_version` in place of {}.
std::string user_agent(std::string_view app_version);

}  // namespace orvel::windows
