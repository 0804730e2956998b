/* Preloaded into an installing process by the tests: ends the process with
 * SIGKILL right after a rename that moves the path named by
 * ORVEL_TEST_KILL_AFTER_RENAMING (either side), and, with
 * ORVEL_TEST_NO_EXCHANGE set, answers exchanges as a file system without
 * them does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int is_watched(const char* from, const char* to) {
  const char* watched = getenv("ORVEL_TEST_KILL_AFTER_RENAMING");
  return watched != NULL && (strcmp(from, watched) == 0 || strcmp(to, watched) == 0);
}

/* The next definition of `name`; copied, since ISO C has no cast from an
 * object pointer to a function pointer. */
#define REAL(call, name)                      \
  do {                                        \
    void* symbol = dlsym(RTLD_NEXT, name);    \
    memcpy(&(call), &symbol, sizeof(call));   \
  } while (0)

int rename(const char* from, const char* to) {
  int (*call)(const char*, const char*);
  REAL(call, "rename");
  const int done = call(from, to);
  if (done == 0 && is_watched(from, to)) raise(SIGKILL);
  return done;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  int (*call)(int, const char*, int, const char*);
  REAL(call, "renameat");
  const int done = call(from_dir, from, to_dir, to);
  if (done == 0 && is_watched(from, to)) raise(SIGKILL);
  return done;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  if ((flags & RENAME_EXCHANGE) != 0 && getenv("ORVEL_TEST_NO_EXCHANGE") != NULL) {
    errno = EINVAL;
    return -1;
  }
  int (*call)(int, const char*, int, const char*, unsigned int);
  REAL(call, "renameat2");
  const int done = call(from_dir, from, to_dir, to, flags);
  if (done == 0 && is_watched(from, to)) raise(SIGKILL);
  return done;
}
