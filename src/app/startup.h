#pragma once
// The program's start: compiled-in data in, one running application out.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "platform/backend.h"

namespace orvel::config {
struct Context;
}

namespace orvel::app {

// What differs between the four edition executables.
struct EditionBuild {
  std::function<config::Context()> generated_context;  // runs on the configuration thread
  std::function<std::unique_ptr<platform::Backend>()> make_backend;
};

// Builds the configuration on a thread of its own with an 8 MiB stack and waits for it.
config::Context build_configuration(const std::function<config::Context()>& generated_context);

// Catalogue, edition, version, start URL, policy, portal origin and start path,
// Shell: the steps between configuration and assembly. Any failure is a fatal stop.
std::shared_ptr<Shell> create_shell(std::string_view catalogue_text, std::string_view identifier,
                                    std::string app_version);

// The whole start-up; ends the process with the event loop's exit code.
[[noreturn]] void run(const EditionBuild& edition);

// The executable's entry: SIGPIPE ignored (a closed pipe is an error, not the end), then run.
[[noreturn]] void program_main(const EditionBuild& edition);

}  // namespace orvel::app
