/*
 * Reports a start-up failure on standard error, flushes it so the text is not lost in the abort,
 * then aborts at once.
 */
#include "common/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace orvel {

void fatal_stop(std::string_view expectation, std::string_view detail) {
  // The %.*s form prints exactly size() bytes, since a string_view need not end in a NUL.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(expectation.size()), expectation.data(),
               static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  std::abort();
}

void fatal_stop(std::string_view expectation) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(expectation.size()), expectation.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvel
