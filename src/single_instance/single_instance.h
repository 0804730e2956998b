#pragma once
// One running instance per edition: a second launch hands its working directory
// and arguments to the running instance and ends with status 0.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "single_instance/unix_socket.h"

namespace orvel::single_instance {

using SecondInstanceCallback =
    std::function<void(platform::App& app, std::vector<std::string> arguments, std::string working_directory)>;

struct LaunchDetails {
  std::string working_directory;   // empty when unknown
  std::vector<std::string> arguments;  // the program path first
};

// This process's working directory and command line.
LaunchDetails current_launch();

struct SingleInstanceOptions {
  std::string identifier;  // the bundle identifier; names the socket
  SecondInstanceCallback on_second_instance;
  std::function<LaunchDetails()> launch = current_launch;
  // How a launch that handed over ends; the process, at once, with status 0.
  std::function<void()> end_process;
  HandOffLimits limits;
  // Where the socket lives; tests use a folder of their own.
  std::string socket_folder = "/tmp/";
};

// The facility; it must be added before every other one, so that a launch that
// hands over never sets anything else up.
std::unique_ptr<platform::Facility> make_single_instance(SingleInstanceOptions options);

// The program's callback: bring the main window forward, ignore what was handed over.
void on_second_instance(platform::App& app, std::vector<std::string> arguments, std::string working_directory);

}  // namespace orvel::single_instance
