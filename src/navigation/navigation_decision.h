#pragma once
// What a window does with a URL it is about to load or a page wants to open.
#include <cstdint>
#include <string_view>

namespace orvel::navigation {

enum class NavigationDecision : std::uint8_t {
  Allow = 0,               // load in place
  OpenPortalWindow = 1,    // build a portal popup for the page's new window
  OpenDocumentWindow = 2,  // open a document window; nothing loads in place
  OpenExternally = 3,      // hand to the system's default handler
  Block = 4,               // nothing happens
};

// The value's name, e.g. "OpenDocumentWindow".
std::string_view to_string(NavigationDecision decision);

}  // namespace orvel::navigation
