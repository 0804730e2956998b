/*
 * Turns an errno value from a failed call into the shell's error text through strerror.
 */
#include "files/system_failure.h"

#include <cstring>
#include <string>

namespace orvel::files {

Unexpected<Error> system_failure(std::string_view what, int error) {
  return fail(std::string(what) + ": " + std::strerror(error));
}

}  // namespace orvel::files
