#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvel::platform {
namespace {

using namespace std::chrono_literals;

std::size_t threads_of_process() {
  std::size_t count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Holds every arriving job until `expected` are there at once; false when they
// never are (the pool did not run them side by side).
class Rendezvous {
 public:
  explicit Rendezvous(std::size_t expected) : expected_(expected) {}
  bool arrive() {
    std::unique_lock lock(mutex_);
    if (++arrived_ >= expected_) all_.notify_all();
    return all_.wait_for(lock, 10s, [&] { return arrived_ >= expected_; });
  }

 private:
  std::size_t expected_;
  std::size_t arrived_ = 0;
  std::mutex mutex_;
  std::condition_variable all_;
};

TEST(Runtime, StartsThreadsOnlyWhenWorkArrivesAndReusesFreeOnes) {
  auto before = threads_of_process();
  Runtime runtime(4, 16);
  EXPECT_EQ(threads_of_process(), before);

  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) {
    runtime.spawn([&] { ++ran; });
    runtime.wait_idle();
    (void)runtime.spawn_blocking([&] { ++ran; }).get();
    runtime.wait_idle();
  }
  EXPECT_EQ(ran, 20);
  // One task at a time: one thread in each pool did all of it.
  EXPECT_EQ(threads_of_process(), before + 2);
}

TEST(Runtime, EachPoolGrowsToItsLimitAndNoFurther) {
  auto before = threads_of_process();
  Runtime runtime(2, 5);
  Rendezvous blocking(5);
  std::vector<std::future<void>> jobs;
  std::atomic<int> together{0};
  for (int i = 0; i < 5; ++i) jobs.push_back(runtime.spawn_blocking([&] { together += blocking.arrive(); }));
  Rendezvous workers(2);
  for (int i = 0; i < 2; ++i) runtime.spawn([&] { together += workers.arrive(); });
  // Queued behind full pools; they run once a thread is free.
  std::atomic<int> later{0};
  for (int i = 0; i < 3; ++i) runtime.spawn([&] { ++later; });
  jobs.push_back(runtime.spawn_blocking([&] { ++later; }));
  for (auto& job : jobs) job.get();
  runtime.wait_idle();
  EXPECT_EQ(together, 7);
  EXPECT_EQ(later, 4);
  EXPECT_EQ(threads_of_process(), before + 7);
}

TEST(Runtime, FailuresStayWithTheirJob) {
  Runtime runtime(1, 1);
  runtime.spawn([] { throw std::runtime_error("lost"); });
  auto failed = runtime.spawn_blocking([] { throw std::runtime_error("reported"); });
  EXPECT_THROW(failed.get(), std::runtime_error);
  std::atomic<bool> ran{false};
  runtime.spawn([&] { ran = true; });
  (void)runtime.spawn_blocking([] {}).get();
  runtime.wait_idle();
  EXPECT_TRUE(ran);
}

TEST(Runtime, TakingItDownWaitsForRunningJobsAndDropsQueuedOnes) {
  std::future<void> queued;
  std::atomic<bool> finished{false};
  {
    Runtime runtime(1, 1);
    Rendezvous started(2);
    auto running = runtime.spawn_blocking([&] {
      started.arrive();
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
    queued = runtime.spawn_blocking([] {});
    started.arrive();
  }
  EXPECT_TRUE(finished);
  EXPECT_THROW(queued.get(), std::future_error);
}

}  // namespace
}  // namespace orvel::platform
