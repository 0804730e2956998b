#pragma once
// A monotonic clock that moves only when told to.
#include <chrono>

#include "platform/clock.h"

namespace orvel::testing {

class FakeClock final : public platform::Clock {
 public:
  Instant now() const override { return now_; }
  void sleep_for(std::chrono::nanoseconds duration) override { now_ += duration; }
  void set(std::chrono::milliseconds since_start) { now_ = start_ + since_start; }
  Instant at(std::chrono::milliseconds since_start) const { return start_ + since_start; }

 private:
  // Far from the epoch, as a real monotonic clock is.
  Instant start_ = Instant{} + std::chrono::hours(1000);
  Instant now_ = start_;
};

}  // namespace orvel::testing
