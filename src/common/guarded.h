#pragma once
// A value behind its own mutex. The lock is held only inside these calls, so
// callers cannot hold two guarded values' locks at once by accident.
#include <mutex>
#include <utility>

namespace orvel {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `f` with the value locked and returns what it returns.
  template <class F>
  auto with(F&& f) -> decltype(f(std::declval<T&>())) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace orvel
