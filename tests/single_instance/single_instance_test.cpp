#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/app.h"
#include "platform/headless/headless_backend.h"
#include "single_instance/hand_off_message.h"
#include "single_instance/single_instance.h"

namespace orvel::single_instance {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using platform::headless::HeadlessBackend;

constexpr const char* kIdentifier = "test.orvel-single";

// A socket folder of the test's own, so that no launch here meets a copy of
// the app running on the machine. Open to every user, as /tmp is.
class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orvel-si.XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    ::chmod(name, 0777);
    folder_ = std::string(name) + "/";
    path_ = socket_path(kIdentifier, folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
  std::string path_;
};

struct Instance {
  // Ends the application as the program does, so its listener stops.
  ~Instance() {
    if (!app) return;
    backend->request_exit(0);
    (void)app->run();
  }
  std::vector<HandOff> heard() {
    std::lock_guard lock(mutex);
    return received;
  }
  HeadlessBackend* backend = nullptr;
  std::unique_ptr<platform::App> app;
  bool ended = false;
  std::mutex mutex;
  std::vector<HandOff> received;
};

std::unique_ptr<Instance> launch(const std::string& folder, LaunchDetails details, HandOffLimits limits = {},
                                 std::string identifier = kIdentifier) {
  auto instance = std::make_unique<Instance>();
  auto backend = std::make_unique<HeadlessBackend>();
  instance->backend = backend.get();
  Instance* raw = instance.get();
  SingleInstanceOptions options;
  options.identifier = std::move(identifier);
  options.socket_folder = folder;
  options.limits = limits;
  options.launch = [details] { return details; };
  options.end_process = [raw] { raw->ended = true; };
  options.on_second_instance = [raw](platform::App&, std::vector<std::string> arguments, std::string directory) {
    std::lock_guard lock(raw->mutex);
    raw->received.push_back({std::move(directory), std::move(arguments)});
  };
  platform::AppBuilder builder;
  builder.add_facility(make_single_instance(std::move(options)));
  auto app = builder.build(std::move(backend), nullptr);
  EXPECT_TRUE(app.ok());
  instance->app = std::move(app).value();
  return instance;
}

bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  return address;
}

// A plain client of the socket, as any local program could be.
int connect_to(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listen_plainly(const sockaddr_un& address, int backlog) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    return -1;
  }
  return fd;
}

// Sends until everything is gone or the receiver shuts the connection; returns
// how much went out.
std::size_t send_until_refused(int fd, const std::string& bytes) {
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

// Waits until the other end closes `fd`; false when it is still open after 10 s.
bool closed_by_peer(int fd) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 10000) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// The child processes below use only system calls: the test process has
// threads, and another thread may hold a lock at the moment of the fork.
constexpr int kCannotChangeUser = 77;
constexpr uid_t kNobody = 65534;

void become_nobody_or_exit() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(kCannotChangeUser);
}

int exit_status(pid_t pid) {
  int status = -1;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(SingleInstance, SecondLaunchHandsOverAndTheFirstHearsIt) {
  auto first = launch(folder_, {"/first", {"first"}});
  EXPECT_FALSE(first->ended);
  ASSERT_TRUE(std::filesystem::exists(path_));

  auto second = launch(folder_, {"/tmp", {"p", "", "x"}});
  EXPECT_TRUE(second->ended);
  ASSERT_TRUE(wait_for([&] { return !first->heard().empty(); }));
  EXPECT_EQ(first->heard().front(), (HandOff{"/tmp", {"p", "", "x"}}));

  first->backend->request_exit(0);
  EXPECT_EQ(first->app->run(), 0);
  first->app.reset();
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SingleInstance, StaleSocketFileIsTakenOver) {
  // A socket file nobody accepts on, as a crashed instance leaves it.
  auto address = address_of(path_);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  auto first = launch(folder_, {"/", {"a"}});
  EXPECT_FALSE(first->ended);
  auto second = launch(folder_, {"/", {"b"}});
  EXPECT_TRUE(second->ended);
  EXPECT_TRUE(wait_for([&] { return first->heard().size() == 1; }));
}

TEST_F(SingleInstance, UnusablePathRunsWithoutHandOff) {
  std::string identifier(120, 'x');
  auto first = launch(folder_, {"/", {"a"}}, {}, identifier);
  auto second = launch(folder_, {"/", {"b"}}, {}, identifier);
  EXPECT_FALSE(first->ended);
  EXPECT_FALSE(second->ended);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// An instance whose bind failed leaves the path alone at its end, even when
// somebody else holds it by then.
TEST_F(SingleInstance, OnlyTheInstanceThatBoundRemovesTheSocket) {
  std::filesystem::create_directory(path_);  // connecting is refused, binding fails
  auto instance = launch(folder_, {"/", {"a"}});
  EXPECT_FALSE(instance->ended);

  std::filesystem::remove(path_);
  int other = listen_plainly(address_of(path_), 4);
  ASSERT_GE(other, 0);
  instance.reset();
  EXPECT_TRUE(std::filesystem::exists(path_));
  ::close(other);
}

TEST_F(SingleInstance, SecondInstanceBringsMainForwardOnly) {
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
TEST_F(SingleInstance, RealSecondProcessEndsWithStatusZero) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t first = ::fork();
  if (first == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl(SINGLE_INSTANCE_PROBE, SINGLE_INSTANCE_PROBE, kIdentifier, folder_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* first_output = ::fdopen(out[0], "r");
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, first_output), nullptr);
  EXPECT_STREQ(line, "running\n");

  pid_t second = ::fork();
  if (second == 0) {
    if (::chdir("/tmp") != 0) ::_exit(126);
    ::execl(SINGLE_INSTANCE_PROBE, SINGLE_INSTANCE_PROBE, kIdentifier, folder_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_EQ(exit_status(second), 0);

  ASSERT_NE(std::fgets(line, sizeof line, first_output), nullptr);
  EXPECT_EQ(std::string(line), "second launch from /tmp: ["s + SINGLE_INSTANCE_PROBE + "] [" + kIdentifier + "] [" +
                                   folder_ + "]\n");
  EXPECT_EQ(exit_status(first), 0);
  std::fclose(first_output);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// A socket that another user planted at the path is never handed anything; the
// launch runs as an ordinary instance and leaves that socket where it is.
TEST_F(SingleInstance, AnotherUsersSocketIsNeverHandedAnything) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto address = address_of(path_);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t planter = ::fork();
  if (planter == 0) {
    become_nobody_or_exit();
    int fd = listen_plainly(address, 4);
    if (fd < 0) ::_exit(2);
    (void)::write(ready[1], "L", 1);
    // Reports how many bytes the launch gave away (at most one connection).
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 10000) <= 0) ::_exit(0);
    int connection = ::accept(fd, nullptr, nullptr);
    char buffer[4096];
    ssize_t got = ::read(connection, buffer, sizeof buffer);
    ::_exit(got == 0 ? 0 : 1);
  }
  ::close(ready[1]);
  char signal = 0;
  if (::read(ready[0], &signal, 1) != 1) {
    ASSERT_EQ(exit_status(planter), kCannotChangeUser);
    GTEST_SKIP() << "cannot act as user " << kNobody << " here";
  }
  ::close(ready[0]);

  auto launched = launch(folder_, {"/secret/folder", {"orvel", "--private"}});
  EXPECT_FALSE(launched->ended);
  launched.reset();  // its end leaves the other user's socket in place
  EXPECT_EQ(exit_status(planter), 0) << "the launch sent its message to another user";
  struct stat info {};
  ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_uid, kNobody);
}

// The running instance hangs up on another user's message without acting on it.
TEST_F(SingleInstance, ListenerIgnoresAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto running = launch(folder_, {"/", {"running"}});
  ASSERT_EQ(::chmod(path_.c_str(), 0777), 0);  // reachable for the other user, as a careless umask leaves it
  auto address = address_of(path_);
  auto message = encode_hand_off("/elsewhere", {"intruder"});
  pid_t stranger = ::fork();
  if (stranger == 0) {
    become_nobody_or_exit();
    int fd = connect_to(address);
    if (fd < 0) ::_exit(2);
    (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::_exit(closed_by_peer(fd) ? 0 : 3);
  }
  int status = exit_status(stranger);
  if (status == kCannotChangeUser) GTEST_SKIP() << "cannot act as user " << kNobody << " here";
  EXPECT_EQ(status, 0);

  auto own = launch(folder_, {"/mine", {"own"}});
  EXPECT_TRUE(own->ended);
  ASSERT_TRUE(wait_for([&] { return !running->heard().empty(); }));
  EXPECT_EQ(running->heard(), (std::vector<HandOff>{{"/mine", {"own"}}}));
}

// An idle peer and one stopped in the middle of its message hold only their own
// connections: a real second launch is heard at once, long before they time out.
TEST_F(SingleInstance, IdleAndStoppedPeersDoNotHoldASecondLaunch) {
  auto running = launch(folder_, {"/", {"running"}}, {.max_message_bytes = 1 << 20, .time_limit = 60s});
  auto address = address_of(path_);
  auto half = encode_hand_off("/stopped", {"peer"}).substr(0, 6);
  int idle = connect_to(address);
  ASSERT_GE(idle, 0);
  pid_t stopped = ::fork();
  if (stopped == 0) {
    int fd = connect_to(address);
    (void)::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(stopped, &status, WUNTRACED), stopped);
  ASSERT_TRUE(WIFSTOPPED(status));

  auto second = launch(folder_, {"/second", {"b"}}, {.max_message_bytes = 1 << 20, .time_limit = 60s});
  EXPECT_TRUE(second->ended);
  EXPECT_TRUE(wait_for([&] { return !running->heard().empty(); }));
  EXPECT_EQ(running->heard(), (std::vector<HandOff>{{"/second", {"b"}}}));

  ::kill(stopped, SIGKILL);
  exit_status(stopped);
  ::close(idle);
}

// A peer stopped mid-message is cut off at the time limit: what it sends after
// is refused, nothing of it is delivered, and the listener goes on serving.
TEST_F(SingleInstance, StoppedPeerIsCutOffAtTheTimeLimit) {
  auto running = launch(folder_, {"/", {"running"}}, {.max_message_bytes = 1 << 20, .time_limit = 500ms});
  auto address = address_of(path_);
  auto message = encode_hand_off("/stopped", {"peer"});
  pid_t peer = ::fork();
  if (peer == 0) {
    int fd = connect_to(address);
    (void)::send(fd, message.data(), 6, MSG_NOSIGNAL);
    ::raise(SIGSTOP);
    bool cut_off = closed_by_peer(fd);
    (void)::send(fd, message.data() + 6, message.size() - 6, MSG_NOSIGNAL);
    ::close(fd);
    ::_exit(cut_off ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(peer, &status, WUNTRACED), peer);
  ASSERT_TRUE(WIFSTOPPED(status));
  ::kill(peer, SIGCONT);
  EXPECT_EQ(exit_status(peer), 0) << "the listener kept the stalled connection open";

  auto next = launch(folder_, {"/next", {"n"}});
  EXPECT_TRUE(next->ended);
  ASSERT_TRUE(wait_for([&] { return !running->heard().empty(); }));
  EXPECT_EQ(running->heard(), (std::vector<HandOff>{{"/next", {"n"}}}));
}

// A message of the limit's size is heard; a longer one is refused while it is
// still being sent, so the running instance never holds more than the limit.
TEST_F(SingleInstance, MessagesAreBoundedInSize) {
  HandOffLimits limits;
  auto running = launch(folder_, {"/", {"running"}});
  auto address = address_of(path_);
  std::string prefix = "/big"s + '\0' + '\0';
  std::string at_limit = prefix + std::string(limits.max_message_bytes - prefix.size(), 'a');

  int fd = connect_to(address);
  ASSERT_EQ(send_until_refused(fd, at_limit), at_limit.size());
  ::close(fd);
  ASSERT_TRUE(wait_for([&] { return running->heard().size() == 1; }));
  EXPECT_EQ(running->heard().front().arguments.front().size(), limits.max_message_bytes - prefix.size());

  std::string huge = at_limit + std::string(63 * limits.max_message_bytes, 'a');
  fd = connect_to(address);
  std::size_t sent = send_until_refused(fd, huge);
  ::close(fd);
  EXPECT_LT(sent, 4 * limits.max_message_bytes) << "the listener went on reading past the limit";

  auto next = launch(folder_, {"/next", {"n"}});
  EXPECT_TRUE(next->ended);
  ASSERT_TRUE(wait_for([&] { return running->heard().size() == 2; }));
  EXPECT_EQ(running->heard().back(), (HandOff{"/next", {"n"}}));
}

// A launch gives up within its time limit when the socket's owner takes no
// connection, or takes one and reads nothing, and then runs on its own.
TEST_F(SingleInstance, LaunchNeverWaitsLongerThanItsLimit) {
  auto address = address_of(path_);
  int stuck = listen_plainly(address, 0);
  ASSERT_GE(stuck, 0);
  HandOffLimits limits{.max_message_bytes = 1 << 20, .time_limit = 300ms};

  // Connections nobody accepts fill the queue.
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  auto refused = launch(folder_, {"/", {"queue full"}}, limits);
  EXPECT_FALSE(refused->ended);
  for (int fd : queued) ::close(fd);
  ::close(stuck);

  // Taken into the queue but never read: a message larger than the socket's buffers.
  std::filesystem::remove(path_);
  int deaf = listen_plainly(address, 4);
  ASSERT_GE(deaf, 0);
  auto unread = launch(folder_, {"/", {std::string(8 << 20, 'x')}}, limits);
  EXPECT_FALSE(unread->ended);
  ::close(deaf);
}

}  // namespace
}  // namespace orvel::single_instance
