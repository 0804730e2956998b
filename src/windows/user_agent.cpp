/*
 * Fills the version into USER_AGENT's single "{}" slot, whose presence is checked at compile time.
 */
#include "windows/user_agent.h"

namespace orvel::windows {

std::string user_agent(std::string_view app_version) {
  constexpr auto slot = USER_AGENT.find("{}");
  static_assert(slot != std::string_view::npos);
  std::string text;
  text.reserve(USER_AGENT.size() + app_version.size());
  // slot + 2 skips both braces.
  text.append(USER_AGENT.substr(0, slot)).append(app_version).append(USER_AGENT.substr(slot + 2));
  return text;
}

}  // namespace orvel::windows
