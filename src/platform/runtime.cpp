#include "platform/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvel::platform {

struct Runtime::Pools {
  Pools(std::size_t workers, std::size_t blocking) : worker_pool(workers), blocking_pool(blocking) {}
  asio::thread_pool worker_pool;
  asio::thread_pool blocking_pool;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t in_flight = 0;

  void started() {
    std::lock_guard lock(mutex);
    ++in_flight;
  }
  void finished() {
    std::lock_guard lock(mutex);
    if (--in_flight == 0) idle.notify_all();
  }
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(workers, blocking_threads)) {}

Runtime::~Runtime() {
  pools_->worker_pool.stop();
  pools_->blocking_pool.stop();
  pools_->worker_pool.join();
  pools_->blocking_pool.join();
}

void Runtime::spawn(std::function<void()> task) {
  pools_->started();
  asio::post(pools_->worker_pool, [pools = pools_.get(), task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A detached task has nobody to report to.
    }
    pools->finished();
  });
}

std::future<void> Runtime::spawn_blocking(std::function<void()> job) {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  pools_->started();
  asio::post(pools_->blocking_pool, [pools = pools_.get(), promise, job = std::move(job)] {
    try {
      job();
      promise->set_value();
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
    pools->finished();
  });
  return future;
}

asio::any_io_executor Runtime::io_executor() { return pools_->worker_pool.get_executor(); }

void Runtime::wait_idle() {
  std::unique_lock lock(pools_->mutex);
  pools_->idle.wait(lock, [&] { return pools_->in_flight == 0; });
}

}  // namespace orvel::platform
