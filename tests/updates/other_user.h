#pragma once
// Code run as a user of its own in a forked process: the user whose updater
// works, or a hostile local user racing it. Changing users needs root; tests
// that play users skip elsewhere.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace orvel::testing {

// A hostile local user, and the user whose updater runs, when root plays both.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr uid_t kUpdatingUser = 65533;

inline bool can_play_users() { return ::geteuid() == 0; }

class UserProcess {
 public:
  // Forks; the child takes `uid` as its user and group, runs `body` and exits
  // with what it returns.
  UserProcess(uid_t uid, const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      std::_Exit(120);
    }
    std::_Exit(body());
  }
  ~UserProcess() {
    if (pid_ > 0) {
      stop();
    }
  }
  UserProcess(const UserProcess&) = delete;
  UserProcess& operator=(const UserProcess&) = delete;

  // The exit status, or 128 plus the signal that ended it.
  int wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void stop() {
    ::kill(pid_, SIGKILL);
    wait();
  }

 private:
  pid_t pid_ = -1;
};

// Gives `path` and everything below it to `uid`, links included.
inline void give_tree(const std::filesystem::path& path, uid_t uid) {
  (void)!::lchown(path.c_str(), uid, uid);
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    (void)!::lchown(entry.path().c_str(), uid, uid);
  }
}

}  // namespace orvel::testing
