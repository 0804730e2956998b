/*
 * Gives each NavigationDecision value its enumerator's name as text.
 */
#include "navigation/navigation_decision.h"

namespace orvel::navigation {

std::string_view to_string(NavigationDecision decision) {
  switch (decision) {
    case NavigationDecision::Allow:
      return "Allow";
    case NavigationDecision::OpenPortalWindow:
      return "OpenPortalWindow";
    case NavigationDecision::OpenDocumentWindow:
      return "OpenDocumentWindow";
    case NavigationDecision::OpenExternally:
      return "OpenExternally";
    case NavigationDecision::Block:
      return "Block";
  }
  // A value outside the enumerators, reachable by casting any other byte, reads as "Block".
  return "Block";
}

}  // namespace orvel::navigation
