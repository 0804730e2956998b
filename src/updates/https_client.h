#pragma once
// HTTPS GET for the updater: certificates and host names verified, no proxy,
// redirects followed (at most 10, https only), and no headers but Accept and
// User-Agent. Every request is bounded in size and in time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvel::updates {

struct HttpsOptions {
  std::string user_agent;
  // A CA bundle trusted instead of the system's; only tests set it.
  std::optional<std::filesystem::path> trusted_ca_file;
  // A request that moves less than a byte a second for this long is given up.
  std::chrono::seconds stall_time{120};
};

// What one request may take: the final answer's body holds at most
// `max_bytes`, and the whole request, redirects included, ends within
// `total_time`.
struct TransferLimits {
  std::uint64_t max_bytes = 0;
  std::chrono::milliseconds total_time{0};
};

// Takes the body of a successful (2xx) answer a piece at a time; a failure
// ends the transfer and becomes its body error.
using BodySink = std::function<Result<void>(std::string_view piece)>;

struct HttpsAnswer {
  long status = 0;
  // Set when the answer's headers arrived but its body could not be read, was
  // larger than allowed, took too long or was refused by the sink.
  std::optional<std::string> body_error;
};

// Fails when no answer arrived (connection, TLS, too many redirects, time).
// The bodies of answers outside 2xx are read and dropped. An exception thrown
// by the sink ends the transfer and is thrown again from here.
Result<HttpsAnswer> https_fetch(const std::string& url, const std::string& accept, const HttpsOptions& options,
                                const TransferLimits& limits, const BodySink& sink);

struct HttpsResponse {
  long status = 0;
  std::string body;
  std::optional<std::string> body_error;
};

// `https_fetch` with the body kept in memory.
Result<HttpsResponse> https_get(const std::string& url, const std::string& accept, const HttpsOptions& options,
                                const TransferLimits& limits);

// The updater's own product token.
inline constexpr const char* kUpdaterUserAgent = "OrvelUpdater/1.0";

}  // namespace orvel::updates
