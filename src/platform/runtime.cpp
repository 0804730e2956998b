#include "platform/runtime.h"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvel::platform {

// The worker threads: an I/O context run by threads started on demand. A
// task that arrives while every started thread runs a task of its own gets a
// new thread, up to the limit; a thread that waits for I/O counts as free.
class Runtime::Workers {
 public:
  explicit Workers(std::size_t limit) : limit_(limit == 0 ? 1 : limit), work_(asio::make_work_guard(context_)) {}

  // Queued tasks that have not started are dropped; running ones are waited for.
  ~Workers() {
    context_.stop();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

  // `done` runs once the thread counts as free again, so that whoever it
  // tells about the end never finds the thread still busy.
  void post(std::function<void()> task, std::function<void()> done) {
    {
      std::lock_guard lock(mutex_);
      ++waiting_;
      if (threads_.size() - running_ < waiting_ && threads_.size() < limit_) start_thread();
    }
    asio::post(context_, [this, task = std::move(task), done = std::move(done)] {
      {
        std::lock_guard lock(mutex_);
        --waiting_;
        ++running_;
      }
      task();
      {
        std::lock_guard lock(mutex_);
        --running_;
      }
      done();
    });
  }

  asio::any_io_executor executor() {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) start_thread();
    return context_.get_executor();
  }

 private:
  void start_thread() {
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "orvel-worker");
      context_.run();
    });
  }

  const std::size_t limit_;
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::size_t waiting_ = 0;  // posted, not started
  std::size_t running_ = 0;
};

// The blocking pool: a queue served by threads started on demand.
class Runtime::BlockingPool {
 public:
  explicit BlockingPool(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

  // Queued jobs that have not started are dropped; running ones are waited for.
  ~BlockingPool() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
      threads.swap(threads_);
    }
    ready_.notify_all();
    for (auto& thread : threads) thread.join();
  }

  // `done` runs once the thread counts as free again.
  void post(std::function<void()> job, std::function<void()> done) {
    std::unique_lock lock(mutex_);
    queue_.push_back({std::move(job), std::move(done)});
    // A free thread takes it; otherwise a new one, while the limit allows.
    if (idle_ >= queue_.size() || threads_.size() >= limit_) {
      lock.unlock();
      ready_.notify_one();
      return;
    }
    threads_.emplace_back([this] { serve(); });
  }

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> done;
  };

  void serve() {
    pthread_setname_np(pthread_self(), "orvel-blocking");
    std::unique_lock lock(mutex_);
    ++idle_;
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      lock.unlock();
      job.run();
      lock.lock();
      ++idle_;
      lock.unlock();
      job.done();
      lock.lock();
    }
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

struct Runtime::Pools {
  Pools(std::size_t workers, std::size_t blocking) : worker_pool(workers), blocking_pool(blocking) {}

  std::mutex mutex;
  std::condition_variable idle;
  std::size_t in_flight = 0;
  // Last, so that the pools are taken down (their threads joined) first.
  Workers worker_pool;
  BlockingPool blocking_pool;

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

Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) {
  pools_->started();
  pools_->worker_pool.post(
      [task = std::move(task)] {
        try {
          task();
        } catch (...) {
          // A detached task has nobody to report to.
        }
      },
      [pools = pools_.get()] { pools->finished(); });
}

std::future<void> Runtime::spawn_blocking(std::function<void()> job) {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  pools_->started();
  pools_->blocking_pool.post(
      [promise, job = std::move(job)] {
        try {
          job();
          promise->set_value();
        } catch (...) {
          promise->set_exception(std::current_exception());
        }
      },
      [pools = pools_.get()] { pools->finished(); });
  return future;
}

asio::any_io_executor Runtime::io_executor() { return pools_->worker_pool.executor(); }

void Runtime::wait_idle() {
  std::unique_lock lock(pools_->mutex);
  pools_->idle.wait(lock, [&] { return pools_->in_flight == 0; });
}

}  // namespace orvel::platform
