#pragma once
// Runs a program directly (never through a shell) with its standard streams on
// the null device, and waits for it.
#include <string>
#include <vector>

#include "common/result.h"

namespace orvel::platform {

// `argv[0]` is the program's absolute path; the rest are its arguments, passed
// as they are. Returns the exit status (128 + the signal number when a signal
// ended it), or an error when the program could not be started.
Result<int> run_silently(const std::vector<std::string>& argv);

}  // namespace orvel::platform
