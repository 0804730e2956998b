#include "single_instance/single_instance.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "single_instance/hand_off_message.h"
#include "single_instance/listener.h"
#include "single_instance/unix_socket.h"

namespace orvel::single_instance {
namespace {

class SingleInstance final : public platform::Facility {
 public:
  explicit SingleInstance(SingleInstanceOptions options)
      : options_(std::move(options)), path_(socket_path(options_.identifier, options_.socket_folder)) {}

  // Nothing is handed to an application that is going away.
  ~SingleInstance() override {
    if (listener_) listener_->stop();
    if (listening_fd_ >= 0) ::close(listening_fd_);
  }

  Result<void> on_build(platform::App&) override {
    LaunchDetails launch = options_.launch();
    auto message = encode_hand_off(launch.working_directory, launch.arguments);
    switch (try_hand_off(path_, message, options_.limits.time_limit)) {
      case HandOffAttempt::HandedOver:
        options_.end_process();
        return {};
      case HandOffAttempt::RunWithoutHandOff:
        return {};
      case HandOffAttempt::BecomeRunningInstance:
        break;
    }
    // The file of an instance that ended without clearing it is taken over.
    ::unlink(path_.c_str());
    // Bound before the build goes on, so that a launch right after this one
    // already finds somebody listening; without the socket this instance simply
    // runs without hand-offs, and leaves the path to whoever holds it.
    listening_fd_ = listen_at(path_);
    if (listening_fd_ >= 0) owns_socket_ = true;
    return {};
  }

  // The listener's thread starts only now; a launch in between waits in the
  // socket's queue.
  void on_ready(platform::App& app) override {
    if (listening_fd_ < 0) return;
    listener_ = Listener::start(app.runtime().io_executor(), std::exchange(listening_fd_, -1), options_.limits,
                                [&app, callback = options_.on_second_instance](std::string bytes) {
                                  auto hand_off = decode_hand_off(bytes);
                                  if (hand_off && callback) {
                                    callback(app, std::move(hand_off->arguments),
                                             std::move(hand_off->working_directory));
                                  }
                                });
  }

  void on_exit(platform::App&) override {
    if (!owns_socket_) return;
    if (listener_) listener_->stop();
    ::unlink(path_.c_str());
  }

 private:
  SingleInstanceOptions options_;
  std::string path_;
  bool owns_socket_ = false;
  int listening_fd_ = -1;  // bound, until the listener takes it
  std::shared_ptr<Listener> listener_;
};

}  // namespace

LaunchDetails current_launch() {
  LaunchDetails launch;
  std::string directory(4096, '\0');
  if (::getcwd(directory.data(), directory.size()) != nullptr) launch.working_directory = directory.c_str();
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    launch.arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return launch;
}

std::unique_ptr<platform::Facility> make_single_instance(SingleInstanceOptions options) {
  if (!options.end_process) options.end_process = [] { std::_Exit(0); };
  return std::make_unique<SingleInstance>(std::move(options));
}

void on_second_instance(platform::App& app, std::vector<std::string>, std::string) {
  // Each step is asked for on the main thread without waiting; a failing one
  // does not keep the next from being asked.
  app.post([&app] {
    auto main = app.find_window("main");
    if (!main) return;
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  });
}

}  // namespace orvel::single_instance
