#pragma once
// The compiled-in record built once at start: the edition's configuration, the
// built-in page, the default window icon and the package information.
// Pages get no native commands, so the record carries no permission data.
#include "assets/asset_table.h"
#include "config/app_config.h"
#include "config/package_info.h"
#include "config/window_icon.h"

namespace orvel::config {

struct Context {
  AppConfig config;
  assets::AssetTable assets;
  WindowIcon default_window_icon;
  PackageInfo package_info;
};

// Fills the record from the literals of this edition's build configuration
// (generated per edition at build time) and moves `assets` into it.
Context generated_context(assets::AssetTable assets);

}  // namespace orvel::config
