#pragma once
// Time as the shell sees it, injectable so that two-second guards and six-hour
// schedules are tested without waiting.
#include <chrono>
#include <memory>

namespace orvel::platform {

class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Instant now() const = 0;  // monotonic
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

class SystemClock final : public Clock {
 public:
  Instant now() const override;
  void sleep_for(std::chrono::nanoseconds duration) override;
};

}  // namespace orvel::platform
