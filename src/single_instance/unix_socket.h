#pragma once
// The Unix-domain stream socket between a second launch and the running instance.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace orvel::single_instance {

enum class HandOffAttempt {
  HandedOver,             // the running instance took the message
  BecomeRunningInstance,  // nobody listens at the path (no file, or refused)
  RunWithoutHandOff,      // any other failure: neither hand over nor listen
};

// Connects to `path` and sends `message`; what to do next depends on how it went.
HandOffAttempt try_hand_off(const std::string& path, std::string_view message);

// Serves hand-offs one connection at a time, in the order they are accepted.
class Listener {
 public:
  // Binds and listens at `path`; false when that fails.
  bool open(const std::string& path);
  // Accepts until stopped: reads each connection to its end and passes the bytes on.
  void serve(const std::function<void(std::string bytes)>& on_message);
  // Ends `serve` (tests; the program's listener lives as long as the process).
  void stop();

 private:
  int fd_ = -1;
  std::atomic<bool> stopped_{false};
};

}  // namespace orvel::single_instance
