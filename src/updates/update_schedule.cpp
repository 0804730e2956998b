#include "updates/update_schedule.h"

#include "updates/check_for_updates.h"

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

[[noreturn]] void update_loop(platform::App& app) {
  sleep_blocking(app, kFirstCheckDelay);
  for (;;) {
    check_for_updates(app, false);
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
