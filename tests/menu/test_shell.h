#pragma once
// A Shell for the doctor edition of a made-up maker, and a headless application
// holding it, for tests of the menu and its actions.
#include <memory>
#include <string>

#include "shell/shell.h"
#include "platform/app.h"
#include "platform/headless/headless_backend.h"

namespace orvel::testing {

inline catalogue::Flavour test_flavour() {
  return {"doctor", "Orvel Doctor", "com.example.desktop.doctor", "https://doctor.example.com/",
          {"https://doctor.example.com"}, {}};
}

inline catalogue::Catalogue test_catalogue() {
  return {{test_flavour()},
          {"store-a.example.net", "store-b.example.net"},
          "/storage/v1/object/",
          "mailto:help@example.com",
          "https://www.example.com/",
          "\u00A9 2025 Example Health Ltd"};
}

inline std::shared_ptr<Shell> make_shell(navigation::NavigationPolicy policy = {},
                                         catalogue::Catalogue catalogue = test_catalogue()) {
  return std::make_shared<Shell>(test_flavour(), std::move(catalogue), std::move(policy), "https://doctor.example.com",
                                 "/", "1.0.0");
}

// A built application on the headless backend; the test thread is its main thread.
struct HeadlessApp {
  platform::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;
};

inline HeadlessApp build_headless_app(platform::AppBuilder& builder,
                                      std::shared_ptr<const config::Context> context = nullptr) {
  auto backend = std::make_unique<platform::headless::HeadlessBackend>();
  HeadlessApp built;
  built.backend = backend.get();
  auto app = builder.build(std::move(backend), std::move(context));
  if (app) built.app = std::move(*app);
  return built;
}

}  // namespace orvel::testing
