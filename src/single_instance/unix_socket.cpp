#include "single_instance/unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvel::single_instance {
namespace {

// macOS limits socket addresses to 104 bytes; Linux allows 108. Using the smaller
// bound keeps the rule the same on both.
constexpr std::size_t kMaxPathLength = 104;

bool make_address(const std::string& path, sockaddr_un& address) {
  if (path.size() >= kMaxPathLength || path.find('\0') != std::string::npos) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool read_to_end(int fd, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

HandOffAttempt try_hand_off(const std::string& path, std::string_view message) {
  sockaddr_un address;
  if (!make_address(path, address)) return HandOffAttempt::RunWithoutHandOff;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOffAttempt::RunWithoutHandOff;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(fd);
    return error == ENOENT || error == ECONNREFUSED ? HandOffAttempt::BecomeRunningInstance
                                                    : HandOffAttempt::RunWithoutHandOff;
  }
  bool sent = send_all(fd, message);
  ::close(fd);
  return sent ? HandOffAttempt::HandedOver : HandOffAttempt::RunWithoutHandOff;
}

bool Listener::open(const std::string& path) {
  sockaddr_un address;
  if (!make_address(path, address)) return false;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void Listener::serve(const std::function<void(std::string bytes)>& on_message) {
  while (!stopped_) {
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // A failed accept is skipped; the pause keeps a lasting failure from spinning.
      ::usleep(10000);
      continue;
    }
    std::string bytes;
    bool complete = read_to_end(connection, bytes);
    if (complete && !stopped_) on_message(std::move(bytes));
    ::close(connection);
  }
  ::close(fd_);
}

void Listener::stop() {
  stopped_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace orvel::single_instance
