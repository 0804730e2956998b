#pragma once
// The running instance's side of the hand-off socket.
#include <asio/any_io_executor.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "single_instance/unix_socket.h"

namespace orvel::single_instance {

// Accepts connections and reads each to its end, all at once, so that an idle
// or stalled peer holds only its own connection. A connection is dropped
// unread when its peer is another user, and dropped when its message outgrows
// the limit or is not complete within the time limit. Complete messages are
// passed on one at a time.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  using OnMessage = std::function<void(std::string bytes)>;

  // Serves `listening_fd`, a socket that listens already and is taken over, with
  // handlers on `executor`.
  static std::shared_ptr<Listener> start(asio::any_io_executor executor, int listening_fd, HandOffLimits limits,
                                         OnMessage on_message);

  // Stops accepting. Waits for a message being passed on; none is passed on after.
  void stop();

  Listener(asio::any_io_executor executor, HandOffLimits limits, OnMessage on_message);

 private:
  class Connection;

  void accept_next();
  void deliver(std::string bytes);

  asio::any_io_executor executor_;
  asio::local::stream_protocol::acceptor acceptor_;
  asio::steady_timer retry_timer_;
  HandOffLimits limits_;
  OnMessage on_message_;
  std::mutex delivering_;
  bool stopped_ = false;
};

}  // namespace orvel::single_instance
