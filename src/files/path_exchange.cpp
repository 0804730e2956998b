#include "files/path_exchange.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2 and RENAME_EXCHANGE (glibc), renamex_np and RENAME_SWAP (macOS)

#include <cerrno>

namespace orvel::files {

PathExchange exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  const int done = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
#elif defined(__APPLE__)
  const int done = ::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP);
#else
  (void)a;
  (void)b;
  errno = ENOSYS;
  const int done = -1;
#endif
  if (done == 0) return {ExchangeOutcome::Exchanged};
  const int error = errno;
  // The kernel lacks the call, or the file system the flag.
  if (error == ENOSYS || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP) {
    return {ExchangeOutcome::Unsupported, error};
  }
  return {ExchangeOutcome::Failed, error};
}

}  // namespace orvel::files
