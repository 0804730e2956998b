#include "single_instance/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/peer_user.h"

namespace orvel::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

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

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` can be written to; false when the deadline passed first.
bool wait_writable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLOUT, 0};
    int ready = ::poll(&entry, 1, milliseconds_until(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// 0 once connected, else the error. A listener whose queue is full makes a
// non-blocking connect fail with EAGAIN at once (Linux) or leaves it in
// progress (elsewhere); both are waited out until the deadline.
int connect_by(int fd, const sockaddr_un& address, Clock::time_point deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      if (Clock::now() >= deadline) return ETIMEDOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (error != EINPROGRESS) return error;
    if (!wait_writable(fd, deadline)) return ETIMEDOUT;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

bool send_by(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait_writable(fd, deadline)) return false;
  }
  return true;
}

HandOffAttempt hand_off_on(int fd, const sockaddr_un& address, std::string_view message,
                           Clock::time_point deadline) {
  if (int error = connect_by(fd, address, deadline); error != 0) {
    return error == ENOENT || error == ECONNREFUSED ? HandOffAttempt::BecomeRunningInstance
                                                    : HandOffAttempt::RunWithoutHandOff;
  }
  // Somebody listens, but only an instance of this same user may hear where this
  // launch runs and with what; another user's socket leaves the path unusable.
  if (platform::peer_user(fd) != ::geteuid()) return HandOffAttempt::RunWithoutHandOff;
  return send_by(fd, message, deadline) ? HandOffAttempt::HandedOver : HandOffAttempt::RunWithoutHandOff;
}

}  // namespace

HandOffAttempt try_hand_off(const std::string& path, std::string_view message, std::chrono::milliseconds time_limit) {
  auto deadline = Clock::now() + time_limit;
  sockaddr_un address;
  if (!make_address(path, address)) return HandOffAttempt::RunWithoutHandOff;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return HandOffAttempt::RunWithoutHandOff;
  auto attempt = hand_off_on(fd, address, message, deadline);
  ::close(fd);
  return attempt;
}

int listen_at(const std::string& path) {
  sockaddr_un address;
  if (!make_address(path, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  if (::listen(fd, 64) != 0) {
    ::close(fd);
    ::unlink(path.c_str());  // the file this call made, which nobody will ever accept on
    return -1;
  }
  return fd;
}

}  // namespace orvel::single_instance
