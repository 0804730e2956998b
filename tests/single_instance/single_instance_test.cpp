#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "single_instance/hand_off_message.h"
#include "single_instance/single_instance.h"

namespace orvel::single_instance {
namespace {

using platform::headless::HeadlessBackend;

std::string unique_identifier(const char* name) {
  return std::string("test.orvel-") + name + "." + std::to_string(::getpid());
}

struct Instance {
  // Ends the application as the program does, so its listener stops.
  ~Instance() {
    if (!app) return;
    backend->request_exit(0);
    (void)app->run();
  }
  HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;
  bool ended = false;
  std::mutex mutex;
  std::vector<HandOff> received;
};

std::unique_ptr<Instance> launch(const std::string& identifier, LaunchDetails details) {
  auto instance = std::make_unique<Instance>();
  auto backend = std::make_unique<HeadlessBackend>();
  instance->backend = backend.get();
  platform::AppBuilder builder;
  Instance* raw = instance.get();
  builder.add_facility(make_single_instance({
      .identifier = identifier,
      .on_second_instance =
          [raw](platform::App&, std::vector<std::string> arguments, std::string directory) {
            std::lock_guard lock(raw->mutex);
            raw->received.push_back({std::move(directory), std::move(arguments)});
          },
      .launch = [details] { return details; },
      .end_process = [raw] { raw->ended = true; },
  }));
  auto app = builder.build(std::move(backend), nullptr);
  EXPECT_TRUE(app.ok());
  instance->app = std::move(app).value();
  return instance;
}

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(SingleInstance, SecondLaunchHandsOverAndTheFirstHearsIt) {
  auto identifier = unique_identifier("handoff");
  auto path = socket_path(identifier);
  auto first = launch(identifier, {"/first", {"first"}});
  EXPECT_FALSE(first->ended);
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(path); }));

  auto second = launch(identifier, {"/tmp", {"p", "", "x"}});
  EXPECT_TRUE(second->ended);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(first->mutex);
    return !first->received.empty();
  }));
  {
    std::lock_guard lock(first->mutex);
    EXPECT_EQ(first->received.front(), (HandOff{"/tmp", {"p", "", "x"}}));
  }

  first->backend->request_exit(0);
  EXPECT_EQ(first->app->run(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SingleInstance, StaleSocketFileIsTakenOver) {
  auto identifier = unique_identifier("stale");
  auto path = socket_path(identifier);
  {
    // A socket file nobody accepts on, as a crashed instance leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  auto first = launch(identifier, {"/", {"a"}});
  EXPECT_FALSE(first->ended);
  auto second = launch(identifier, {"/", {"b"}});
  EXPECT_TRUE(second->ended);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(first->mutex);
    return first->received.size() == 1;
  }));
  first->backend->request_exit(0);
  (void)first->app->run();
}

TEST(SingleInstance, UnusablePathRunsWithoutHandOff) {
  std::string identifier(120, 'x');
  auto first = launch(identifier, {"/", {"a"}});
  auto second = launch(identifier, {"/", {"b"}});
  EXPECT_FALSE(first->ended);
  EXPECT_FALSE(second->ended);
  EXPECT_FALSE(std::filesystem::exists(socket_path(identifier)));
}

TEST(SingleInstance, SecondInstanceBringsMainForwardOnly) {
  auto backend = std::make_unique<HeadlessBackend>();
  auto* headless = backend.get();
  auto app = platform::AppBuilder().build(std::move(backend), nullptr);
  ASSERT_TRUE(app.ok());
  on_second_instance(**app, {"ignored"}, "/ignored");
  headless->pump();  // no main window yet: nothing happens

  platform::WindowSpec spec;
  spec.label = "main";
  spec.visible = false;
  ASSERT_TRUE((*app)->build_window(spec).ok());
  auto main = headless->window("main");
  main->set_minimized(true);
  main->fail_operation("unminimize");  // one failing step does not stop the others
  on_second_instance(**app, {}, "");
  headless->pump();
  EXPECT_TRUE(main->visible());
  EXPECT_TRUE(main->is_focused().value());
  EXPECT_EQ((*app)->windows().size(), 1u);
}

// Two real processes: the second ends with status 0 and the first hears it.
TEST(SingleInstance, RealSecondProcessEndsWithStatusZero) {
  auto identifier = unique_identifier("process");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t first = ::fork();
  if (first == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl(SINGLE_INSTANCE_PROBE, SINGLE_INSTANCE_PROBE, identifier.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* first_output = ::fdopen(out[0], "r");
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, first_output), nullptr);
  EXPECT_STREQ(line, "running\n");

  pid_t second = ::fork();
  if (second == 0) {
    ::chdir("/tmp");
    ::execl(SINGLE_INSTANCE_PROBE, SINGLE_INSTANCE_PROBE, identifier.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_NE(std::fgets(line, sizeof line, first_output), nullptr);
  EXPECT_EQ(std::string(line), std::string("second launch from /tmp: [") + SINGLE_INSTANCE_PROBE + "] [" + identifier + "]\n");
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::fclose(first_output);
  EXPECT_FALSE(std::filesystem::exists(socket_path(identifier)));
}

}  // namespace
}  // namespace orvel::single_instance
