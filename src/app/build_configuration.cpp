#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include "app/startup.h"
#include "common/fatal.h"
#include "config/context.h"

namespace orvel::app {
namespace {

struct ConfigurationJob {
  const std::function<config::Context()>* generated_context;
  std::optional<config::Context> context;
};

void* context_thread_entry(void* argument) {
  auto* job = static_cast<ConfigurationJob*>(argument);
  pthread_setname_np(pthread_self(), "orvel-config");
  try {
    job->context.emplace((*job->generated_context)());
  } catch (const std::exception& e) {
    fatal_stop("the configuration of the Orvel desktop app is built", e.what());
  }
  return nullptr;
}

}  // namespace

// The generated record is one long straight-line function; it gets a roomy stack
// of its own rather than whatever the main thread has left.
config::Context build_configuration(const std::function<config::Context()>& generated_context) {
  ConfigurationJob job{&generated_context, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u << 20);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, context_thread_entry, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal_stop("unable to create thread with 8MiB stack", std::strerror(error));
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace orvel::app
