#include "single_instance/listener.h"

#include <unistd.h>

#include <array>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "platform/peer_user.h"

namespace orvel::single_instance {

using asio::local::stream_protocol;

// One accepted connection: its socket and its timer share one strand, so the
// timer may close the socket while a read waits on it.
class Listener::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(stream_protocol::socket socket, std::shared_ptr<Listener> listener)
      : socket_(std::move(socket)), deadline_(socket_.get_executor()), listener_(std::move(listener)) {}

  void start() {
    deadline_.expires_after(listener_->limits_.time_limit);
    deadline_.async_wait([self = shared_from_this()](std::error_code error) {
      if (!error) self->finish();  // out of time: the message is dropped
    });
    read();
  }

 private:
  void read() {
    socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code error, std::size_t got) {
      if (!error) {
        if (got > self->listener_->limits_.max_message_bytes - self->bytes_.size()) {
          self->finish();  // too long: dropped without reading the rest
          return;
        }
        self->bytes_.append(self->chunk_.data(), got);
        self->read();
        return;
      }
      if (error == asio::error::eof) self->listener_->deliver(std::move(self->bytes_));
      self->finish();
    });
  }

  void finish() {
    deadline_.cancel();
    std::error_code ignored;
    socket_.close(ignored);
  }

  stream_protocol::socket socket_;
  asio::steady_timer deadline_;
  std::shared_ptr<Listener> listener_;
  std::string bytes_;
  std::array<char, 16 * 1024> chunk_;
};

Listener::Listener(asio::any_io_executor executor, HandOffLimits limits, OnMessage on_message)
    : executor_(executor),
      acceptor_(asio::make_strand(executor)),
      retry_timer_(acceptor_.get_executor()),
      limits_(limits),
      on_message_(std::move(on_message)) {}

std::shared_ptr<Listener> Listener::start(asio::any_io_executor executor, int listening_fd, HandOffLimits limits,
                                          OnMessage on_message) {
  auto listener = std::make_shared<Listener>(std::move(executor), limits, std::move(on_message));
  std::error_code error;
  listener->acceptor_.assign(stream_protocol(), listening_fd, error);
  if (error) {
    ::close(listening_fd);
    return nullptr;
  }
  // The first accept is started on the acceptor's strand like every later one.
  asio::post(listener->acceptor_.get_executor(), [listener] { listener->accept_next(); });
  return listener;
}

void Listener::accept_next() {
  if (!acceptor_.is_open()) return;
  acceptor_.async_accept(asio::make_strand(executor_), [self = shared_from_this()](std::error_code error,
                                                                                    stream_protocol::socket socket) {
    if (error == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
    if (error) {
      // A failed accept is skipped; the pause keeps a lasting failure (no file
      // descriptor left) from spinning.
      self->retry_timer_.expires_after(std::chrono::milliseconds(10));
      self->retry_timer_.async_wait([self](std::error_code waited) {
        if (!waited) self->accept_next();
      });
      return;
    }
    // A peer of another user is closed unread, before it can hold anything.
    if (platform::peer_user(socket.native_handle()) == ::geteuid()) {
      std::make_shared<Connection>(std::move(socket), self)->start();
    }
    self->accept_next();
  });
}

void Listener::deliver(std::string bytes) {
  std::lock_guard lock(delivering_);
  if (!stopped_) on_message_(std::move(bytes));
}

void Listener::stop() {
  {
    std::lock_guard lock(delivering_);
    stopped_ = true;
  }
  asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
    std::error_code ignored;
    self->acceptor_.close(ignored);
    self->retry_timer_.cancel();
  });
}

}  // namespace orvel::single_instance
