#pragma once
// Swapping two paths in one step, where the system offers it: whoever looks,
// and a process killed at any moment, finds each path holding one of the two.
#include <filesystem>

namespace orvel::files {

enum class ExchangeOutcome { Exchanged, Unsupported, Failed };

struct PathExchange {
  ExchangeOutcome outcome;
  int error = 0;  // the error number when `Failed`
};

// Exchanges what `a` and `b` name; both must exist on one volume. Unsupported
// where this system or the file system cannot exchange in one step.
PathExchange exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace orvel::files
