// Runs parts of the updater as a process of its own.
//
//   updates_probe install <archive> <bundle> <temporary folder> <elevation command...>
//     Installs the archive over the bundle; exit status 0 when installed, 1 otherwise.
//
//   updates_probe app <settings.json> <ca.pem> [arguments...]
//     A headless application with the updater facility that checks for updates
//     from the menu, agrees to the offered update and restarts into it. Any
//     other dialog ends it with status 3.
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "updates/bundle_install.h"
#include "updates/test_context.h"
#include "updates/update_schedule.h"
#include "updates/update_state.h"
#include "updates/update_texts.h"
#include "updates/updater_facility.h"

namespace {

using namespace orvel;

std::string read_all(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int install(int argc, char** argv) {
  if (argc < 6) return 2;
  updates::InstallerOptions options;
  options.temporary_folder = argv[4];
  options.elevation_command.assign(argv + 5, argv + argc);
  const int archive = ::open(argv[2], O_RDONLY | O_CLOEXEC);
  if (archive < 0) return 2;
  auto done = updates::install_release(archive, {argv[3], testing::kTestIdentifier}, options);
  if (!done) std::fprintf(stderr, "%s\n", done.error().message.c_str());
  return done ? 0 : 1;
}

int app(char** argv) {
  updates::InstallerOptions options;
  options.trusted_ca_file = argv[3];
  platform::AppBuilder builder;
  builder.manage(std::make_shared<updates::UpdateState>(options));
  builder.add_facility(std::make_unique<updates::UpdaterFacility>());
  builder.setup([](platform::App& app) -> Result<void> {
    updates::on_check_updates(app);
    return {};
  });
  auto backend = std::make_unique<platform::headless::HeadlessBackend>();
  auto* headless = backend.get();
  auto built = builder.build(std::move(backend), testing::updater_context(nlohmann::json::parse(read_all(argv[2]))));
  if (!built) return 2;

  // The user: agrees to the update, and to nothing else.
  std::thread([headless] {
    for (;;) {
      for (auto& pending : headless->take_dialogs()) {
        if (pending.dialog.title != updates::kNewVersionTitle) {
          std::fprintf(stderr, "unexpected dialog: %s\n", pending.dialog.title.c_str());
          std::_Exit(3);
        }
        pending.on_answer(platform::DialogAnswer::button(std::string(updates::kUpdateButton)));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }).detach();
  const int code = (*built)->run();
  std::fprintf(stderr, "the event loop ended with %d and no restart\n", code);
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "install") return install(argc, argv);
  if (mode == "app" && argc >= 4) return app(argv);
  return 2;
}
