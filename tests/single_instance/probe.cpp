// A stand-in program with the real single-instance facility: the first launch
// runs and prints what a second launch hands it; a second launch hands over.
#include <cstdio>
#include <string>

#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "single_instance/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  orvel::platform::AppBuilder builder;
  builder.add_facility(orvel::single_instance::make_single_instance({
      .identifier = argv[1],
      .on_second_instance =
          [](orvel::platform::App& app, std::vector<std::string> arguments, std::string directory) {
            std::string line = "second launch from " + directory + ":";
            for (auto& argument : arguments) line += " [" + argument + "]";
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            app.post([&app] { app.exit(0); });
          },
      .launch = orvel::single_instance::current_launch,
      .end_process = {},
  }));
  builder.setup([](orvel::platform::App&) -> orvel::Result<void> {
    std::printf("running\n");
    std::fflush(stdout);
    return {};
  });
  auto app = builder.build(std::make_unique<orvel::platform::headless::HeadlessBackend>(), nullptr);
  if (!app) return 3;
  return (*app)->run();
}
