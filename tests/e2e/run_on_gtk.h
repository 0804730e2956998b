#pragma once
// The end of a test program's main: the app is built on the GTK window layer
// with the Doctor edition's configuration and its event loop run; the process
// ends with the loop's code, as the shell's own does.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "assets/asset_table.h"
#include "config/context.h"
#include "platform/app.h"
#include "platform/gtk/gtk_backend.h"

namespace orvel::testing {

[[noreturn]] inline void run_on_gtk(platform::AppBuilder& builder) {
  auto context = std::make_shared<const config::Context>(config::generated_context(assets::page_asset_table()));
  auto app = builder.build(platform::gtk::make_backend(), context);
  if (!app) {
    std::cerr << app.error().message << "\n";
    std::exit(2);
  }
  int code = (*app)->run();
  std::cerr << "event loop ended with " << code << "\n";
  std::exit(code);
}

}  // namespace orvel::testing
