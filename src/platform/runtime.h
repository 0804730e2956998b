#pragma once
// The shared asynchronous runtime: worker threads for detached tasks and a
// separate blocking pool for jobs that sleep or wait for a long time.
//
// Threads are started when work arrives, one at a time and only while no
// started thread is free, up to each pool's limit: a process that never
// spawns anything starts no thread, and start-up pays for none.
#include <asio/any_io_executor.hpp>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>

namespace orvel::platform {

class Runtime {
 public:
  explicit Runtime(std::size_t workers = 4, std::size_t blocking_threads = 16);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker thread; nobody waits for it.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool; the future completes when it has run, or
  // holds an exception when it could not run to its end.
  std::future<void> spawn_blocking(std::function<void()> job);

  // The worker threads as an executor for asynchronous I/O (sockets, timers):
  // the handlers run there, and nothing waits on a thread of its own. Asking
  // for it starts the first worker, which then waits for the I/O.
  asio::any_io_executor io_executor();

  // Waits until every task and job queued so far has finished (tests, shutdown).
  void wait_idle();

 private:
  class Workers;
  class BlockingPool;
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace orvel::platform
