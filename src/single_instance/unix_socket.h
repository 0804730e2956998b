#pragma once
// The Unix-domain stream socket between a second launch and the running instance.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::single_instance {

// What one hand-off may cost either side. The message bound is far above any
// real command line; the time bound keeps a stalled peer from holding anybody.
struct HandOffLimits {
  std::size_t max_message_bytes = 1024 * 1024;
  std::chrono::milliseconds time_limit{2000};
};

enum class HandOffAttempt {
  HandedOver,             // the running instance took the message
  BecomeRunningInstance,  // nobody listens at the path (no file, or refused)
  RunWithoutHandOff,      // any other failure: neither hand over nor listen
};

// Connects to `path` and sends `message`, within `time_limit` in all. Only a
// listener of this process's own user is handed anything: a socket of another
// user at the path makes the path unusable.
HandOffAttempt try_hand_off(const std::string& path, std::string_view message, std::chrono::milliseconds time_limit);

// A socket bound to `path` and listening, or -1 when that fails.
int listen_at(const std::string& path);

}  // namespace orvel::single_instance
