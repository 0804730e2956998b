/*
 * Hooks the updater into the application's build and exit. Building fails when the updater
 * settings cannot be read. Exit relaunches only when an UpdateState exists and asks for a restart.
 */
#include "updates/updater_facility.h"

#include "config/context.h"
#include "updates/restart.h"
#include "updates/update_state.h"
#include "updates/updater_settings.h"

namespace orvel::updates {

Result<void> UpdaterFacility::on_build(platform::App& app) {
  auto settings = read_updater_settings(app.context().config.updater_settings());
  if (!settings) return fail("the updater settings are not usable: " + settings.error().message);
  return {};
}

void UpdaterFacility::on_exit(platform::App& app) {
  auto state = app.state<UpdateState>();
  if (state && state->restart_requested) relaunch_and_exit(state->launch);
}

}  // namespace orvel::updates
