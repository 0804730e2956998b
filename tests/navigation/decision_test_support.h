#pragma once
#include <gtest/gtest.h>

#include <ostream>

#include "navigation/navigation_decision.h"

namespace orvel::navigation {

// gtest prints decisions by their names.
inline void PrintTo(NavigationDecision decision, std::ostream* out) { *out << to_string(decision); }

struct DecisionRow {
  const char* url;
  NavigationDecision expected;
};

}  // namespace orvel::navigation
