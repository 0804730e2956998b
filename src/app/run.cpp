/*
 * Assembles and runs the application. The configuration is built first on its own thread, then the
 * Shell, then an AppBuilder collects the facilities, the managed state, the setup hook and the
 * menu handler before it is built with the edition's backend. The process ends from inside run
 * with the event loop's code, so neither function returns.
 */
#include <csignal>
#include <cstdlib>

#include "app/setup_shell.h"
#include "app/startup.h"
#include "autostart/launch_at_login.h"
#include "catalogue/embedded_catalogue.h"
#include "common/fatal.h"
#include "config/context.h"
#include "menu/menu_actions.h"
#include "platform/app.h"
#include "single_instance/single_instance.h"
#include "updates/update_state.h"
#include "updates/updater_facility.h"
#include "window_state/window_placement_facility.h"

namespace orvel::app {

void run(const EditionBuild& edition) {
  // Everything below reads the identifier and version from this configuration, so it must exist
  // first.
  config::Context context = build_configuration(edition.generated_context);
  std::shared_ptr<Shell> shell =
      create_shell(embedded::catalogue_json, context.config.identifier, context.package_info.version.to_string());

  platform::AppBuilder builder;
  // The hand-off comes first, so that a second launch sets nothing else up.
  single_instance::SingleInstanceOptions hand_off;
  hand_off.identifier = context.config.identifier;
  hand_off.on_second_instance = single_instance::on_second_instance;
  builder.add_facility(single_instance::make_single_instance(std::move(hand_off)));
  builder.add_facility(window_state::make_window_placement(context.config.identifier));
  autostart::add_launch_at_login(builder, shell->selected_flavour.identifier, shell->selected_flavour.productName);
  builder.add_facility(std::make_unique<updates::UpdaterFacility>());
  builder.manage(shell);
  builder.manage(std::make_shared<updates::UpdateState>());
  // The lambda captures the shared_ptr by value, so the hook keeps its own reference to the Shell.
  builder.setup([shell](platform::App& app) { return setup_shell(app, shell); });
  builder.on_menu_event(menu::handle_menu_event);

  // The context is moved into the shared configuration only here, after every read of `context`
  // above.
  auto app = builder.build(edition.make_backend(), std::make_shared<const config::Context>(std::move(context)));
  if (!app) fatal_stop("the Orvel desktop app could not start", app.error().message);
  // Nothing is torn down by hand: the process ends here with the loop's code.
  std::exit((*app)->run());
}

void program_main(const EditionBuild& edition) {
  // Set before run, so that a write to a closed pipe returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  run(edition);
}

}  // namespace orvel::app
