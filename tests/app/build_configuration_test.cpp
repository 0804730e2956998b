/*
 * Checks that build_configuration runs the given builder on another thread with a stack of at
 * least 8 MiB, and returns the context that builder made.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "app/startup.h"
#include "config/context.h"

namespace orvel::app {
namespace {

TEST(BuildConfiguration, RunsTheGeneratedCodeOnItsOwnThreadWithAnEightMiBStack) {
  std::thread::id builder_thread;
  std::size_t stack_size = 0;
  config::Context context = build_configuration([&] {
    builder_thread = std::this_thread::get_id();
    pthread_attr_t attributes;
    // pthread_getattr_np is a GNU extension that reads the calling thread's attributes, including
    // its stack size.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    config::Context built{config::AppConfig{}, assets::AssetTable({}, 0, {}), {}, {}};
    built.config.identifier = "health.orvel.desktop.doctor";
    return built;
  });
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  // 8u << 20 is 8 × 1,048,576 bytes.
  EXPECT_GE(stack_size, 8u << 20);
  EXPECT_EQ(context.config.identifier, "health.orvel.desktop.doctor");
}

}  // namespace
}  // namespace orvel::app
