// A stand-in program with the real single-instance facility: the first launch
// runs and prints what a second launch hands it; a second launch hands over.
#include <cstdio>
#include <string>

#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "single_instance/single_instance.h"

//   probe IDENTIFIER SOCKET_FOLDER
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  orvel::single_instance::SingleInstanceOptions options;
  options.identifier = argv[1];
  options.socket_folder = argv[2];
  options.on_second_instance = [](orvel::platform::App& app, std::vector<std::string> arguments,
                                  std::string directory) {
    std::string line = "second launch from " + directory + ":";
    for (auto& argument : arguments) line += " [" + argument + "]";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    app.post([&app] { app.exit(0); });
  };
  orvel::platform::AppBuilder builder;
  builder.add_facility(orvel::single_instance::make_single_instance(std::move(options)));
  builder.setup([](orvel::platform::App&) -> orvel::Result<void> {
    std::printf("running\n");
    std::fflush(stdout);
    return {};
  });
  auto app = builder.build(std::make_unique<orvel::platform::headless::HeadlessBackend>(), nullptr);
  if (!app) return 3;
  return (*app)->run();
}
