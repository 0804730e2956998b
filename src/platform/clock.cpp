#include "platform/clock.h"

#include <thread>

namespace orvel::platform {

Clock::Instant SystemClock::now() const { return std::chrono::steady_clock::now(); }

// std::this_thread::sleep_for resumes after signals for the time that remains.
void SystemClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace orvel::platform
