#include "updates/update_schedule.h"

#include "config/context.h"
#include "updates/check_for_updates.h"
#include "updates/install_folders.h"
#include "updates/update_checker.h"
#include "updates/update_state.h"

namespace orvel::updates {
namespace {

// Sleeps a thread of the blocking pool, not a worker. A job that did not run
// to its end counts as a finished wait.
void sleep_blocking(platform::App& app, std::chrono::seconds duration) {
  try {
    app.runtime().spawn_blocking([&app, duration] { app.clock().sleep_for(duration); }).get();
  } catch (...) {
  }
}

// Runs on the update loop's task, after the main window came up, so it adds
// nothing to the start-up; the busy flag keeps a check from installing while
// its folders might be taken for leftovers.
void remove_leftovers(platform::App& app) {
  auto state = app.state<UpdateState>();
  if (!state || state->busy.exchange(true)) return;
  const BusyGuard guard(state->busy);
  try {
    // A held bundle that cannot go back yet stays where it is, and is tried
    // again at the next start; nobody is there to be told.
    (void)remove_leftover_installations({bundle_path_of(state->launch.executable), app.context().config.identifier},
                                        state->options);
  } catch (...) {
    // What stays is tried again at the next start.
  }
}

[[noreturn]] void update_loop(platform::App& app) {
  remove_leftovers(app);
  sleep_blocking(app, kFirstCheckDelay);
  for (;;) {
    try {
      check_for_updates(app, false);
    } catch (...) {
      // The schedule goes on to the next wait whatever became of the check.
    }
    sleep_blocking(app, kCheckInterval);
  }
}

}  // namespace

void start_update_loop(platform::App& app) {
  app.runtime().spawn([&app] { update_loop(app); });
}

void on_check_updates(platform::App& app) {
  app.runtime().spawn([&app] { check_for_updates(app, true); });
}

}  // namespace orvel::updates
