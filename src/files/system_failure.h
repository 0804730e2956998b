#pragma once
// The error of a failed system call, in the words the shell's errors use.
#include <string_view>

#include "common/result.h"

namespace orvel::files {

// "<what>: <the system's text for error>", for example "cannot write: No space left on device".
Unexpected<Error> system_failure(std::string_view what, int error);

}  // namespace orvel::files
