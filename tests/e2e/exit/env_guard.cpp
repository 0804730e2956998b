// Loaded into the program with LD_PRELOAD: every change of the environment made
// while the process runs more than one thread is written, one line each, to
// the file that ORVEL_ENV_GUARD_LOG names. Another thread may be reading the
// environment at that moment, and nothing in the C library guards it.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The names of the process's threads, separated by commas; `count` gets their number.
std::string thread_names(int& count) {
  std::string names;
  count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return names;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    ++count;
    std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    char name[32] = {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ssize_t n = read(fd, name, sizeof name - 1);
      close(fd);
      if (n > 0 && name[n - 1] == '\n') name[n - 1] = '\0';
    }
    if (!names.empty()) names += ',';
    names += name;
  }
  closedir(tasks);
  return names;
}

void note(const char* call, const char* name) {
  int threads = 0;
  std::string names = thread_names(threads);
  if (threads == 1) return;
  const char* log = std::getenv("ORVEL_ENV_GUARD_LOG");
  if (!log) return;
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  dprintf(fd, "%d %s %s with %d threads: %s\n", getpid(), call, name ? name : "", threads, names.c_str());
  close(fd);
}

template <class F>
F real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
  note("setenv", name);
  static auto next = real<int (*)(const char*, const char*, int)>("setenv");
  return next(name, value, overwrite);
}

int unsetenv(const char* name) {
  note("unsetenv", name);
  static auto next = real<int (*)(const char*)>("unsetenv");
  return next(name);
}

int putenv(char* assignment) {
  note("putenv", assignment);
  static auto next = real<int (*)(char*)>("putenv");
  return next(assignment);
}

int clearenv() {
  note("clearenv", nullptr);
  static auto next = real<int (*)()>("clearenv");
  return next();
}

}
