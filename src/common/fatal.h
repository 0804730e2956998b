#pragma once
#include <string_view>

namespace orvel {

// Stops the program during start-up: writes "<expectation>: <detail>" (or the
// expectation alone) to standard error and aborts, with no clean-up at all.
[[noreturn]] void fatal_stop(std::string_view expectation, std::string_view detail);
[[noreturn]] void fatal_stop(std::string_view expectation);

}  // namespace orvel
