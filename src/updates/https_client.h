#pragma once
// HTTPS GET for the updater: certificates and host names verified, no proxy,
// redirects followed (at most 10, https only), and no headers but Accept and
// User-Agent.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvel::updates {

struct HttpsOptions {
  std::string user_agent;
  // A CA bundle trusted instead of the system's; only tests set it.
  std::optional<std::filesystem::path> trusted_ca_file;
};

struct HttpsResponse {
  long status = 0;
  std::string body;
  // Set when the answer's headers arrived but its body could not be read.
  std::optional<std::string> body_error;
};

// Fails when no answer arrived (connection, TLS, too many redirects).
Result<HttpsResponse> https_get(const std::string& url, const std::string& accept, const HttpsOptions& options);

// The updater's own product token.
inline constexpr const char* kUpdaterUserAgent = "OrvelUpdater/1.0";

}  // namespace orvel::updates
