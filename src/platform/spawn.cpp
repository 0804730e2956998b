#include "platform/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "files/system_failure.h"

extern char** environ;

namespace orvel::platform {

namespace {

// The attributes and file actions of one spawn, released whatever happens.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int prepare() {
    if (int e = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0)) return e;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child must not inherit our sockets and files (the single-instance
    // socket among them) and pass them on to whatever it starts.
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) return e;
#endif
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef __APPLE__
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // the same: only the three streams reach the child
#endif
    // The shell ignores SIGPIPE for itself; the child starts with the defaults
    // and an empty signal mask, as a program started from a terminal would.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t empty;
    sigemptyset(&empty);
    if (int e = posix_spawnattr_setsigdefault(&attributes_, &defaults)) return e;
    if (int e = posix_spawnattr_setsigmask(&attributes_, &empty)) return e;
    return posix_spawnattr_setflags(&attributes_, flags);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

Error spawn_error(const std::string& program, int code) {
  return files::system_failure("cannot start " + program, code).error;
}

}  // namespace

Result<int> run_silently(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("no program to run");

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  if (int e = setup.prepare()) return Unexpected<Error>{spawn_error(argv.front(), e)};

  pid_t child = 0;
  // posix_spawn, not posix_spawnp: the program is named by its absolute path,
  // so no search path can substitute another one.
  if (int e = posix_spawn(&child, args.front(), setup.actions(), setup.attributes(), args.data(), environ)) {
    return Unexpected<Error>{spawn_error(argv.front(), e)};
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return files::system_failure("cannot wait for " + std::string(argv.front()), errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace orvel::platform
