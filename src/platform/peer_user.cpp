/*
 * Asks the kernel who holds the other end of the socket: SO_PEERCRED on Linux, getpeereid on
 * Apple; other systems do not build.
 */
#include "platform/peer_user.h"

#include <sys/socket.h>
#include <unistd.h>

namespace orvel::platform {

std::optional<uid_t> peer_user(int fd) {
#if defined(__linux__)
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // A credential answer of the wrong size counts as a failure.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
#elif defined(__APPLE__)
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(fd, &user, &group) != 0) return std::nullopt;
  return user;
#else
#error "no way to learn the peer of a Unix-domain socket on this system"
#endif
}

}  // namespace orvel::platform
