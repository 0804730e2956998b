#pragma once
// The updater facility: refuses an updater configuration it cannot use while
// the application is built, and performs a requested restart as the last
// piece of the exit work. Added after every other facility.
#include "platform/app.h"

namespace orvel::updates {

class UpdaterFacility final : public platform::Facility {
 public:
  Result<void> on_build(platform::App& app) override;
  void on_exit(platform::App& app) override;
};

}  // namespace orvel::updates
