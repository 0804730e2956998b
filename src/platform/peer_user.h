#pragma once
// Who is on the other end of a connected Unix-domain socket.
#include <sys/types.h>

#include <optional>

namespace orvel::platform {

// The user id of the peer of the connected socket `fd` (for a listening peer,
// the user that made it listen); nullopt when the system cannot tell.
std::optional<uid_t> peer_user(int fd);

}  // namespace orvel::platform
