/*
 * Performs one HTTPS GET through libcurl and streams the body to a caller's sink. https_fetch sets
 * up the handle, and libcurl then calls on_header for each header line and on_body for each body
 * piece. on_header tracks the status of the last non-redirect answer. on_body counts bytes against
 * the limit and passes pieces on only once a 2xx status is final. Both callbacks share one
 * Transfer through their user pointer, and its refused text and stored exception are examined
 * after curl_easy_perform returns. https_get wraps https_fetch with a sink that appends to a
 * string.
 */
#include "updates/https_client.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "updates/updater_libraries.h"

namespace orvel::updates {
namespace {

struct Transfer {
  const BodySink* sink = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;
  // Status from the latest status line, redirects included.
  long header_status = 0;
  long final_status = 0;  // the status whose headers ended; 0 until then
  std::optional<std::string> refused;  // why the body was not taken
  // Exceptions must not unwind through libcurl; they wait here until it returned.
  std::exception_ptr exception;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  try {
    // Every piece is counted, including the dropped ones below, so an oversized error body also
    // ends the transfer.
    transfer.received += length;
    if (transfer.received > transfer.max_bytes) {
      transfer.refused = "the answer is larger than " + std::to_string(transfer.max_bytes) + " bytes";
      // Taking fewer bytes than offered makes libcurl abort the transfer; refused records why.
      return 0;
    }
    // Bodies of non-2xx answers, or pieces before any final status, are consumed without reaching
    // the sink.
    if (!is_success(transfer.final_status)) return length;
    if (auto taken = (*transfer.sink)(std::string_view(data, length)); !taken) {
      transfer.refused = taken.error().message;
      return 0;
    }
    return length;
  } catch (...) {
    // The callback runs inside libcurl's C code, so the exception is stored and rethrown by
    // https_fetch after perform returns.
    transfer.exception = std::current_exception();
    return 0;
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    // For "HTTP/1.1 404 Not Found" the three characters after the first space give 404; a status
    // line without a space gives 0.
    transfer.header_status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line == "\r\n" || line == "\n") {
    // A redirect's headers end too; they are followed, so only others are final.
    if (transfer.header_status < 300 || transfer.header_status > 399) transfer.final_status = transfer.header_status;
  }
  // Returning the full length tells libcurl the header line was taken.
  return size * count;
}

using Easy = std::unique_ptr<CURL, decltype(&::curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&::curl_slist_free_all)>;

}  // namespace

Result<HttpsAnswer> https_fetch(const std::string& url, const std::string& accept, const HttpsOptions& options,
                                const TransferLimits& limits, const BodySink& sink) {
  if (auto ready = need_curl(); !ready) return Unexpected<Error>{ready.error()};
  Easy easy(curl_calls().curl_easy_init(), curl_calls().curl_easy_cleanup);
  if (!easy) return fail("cannot set up an HTTPS request");
  CURL* handle = easy.get();

  const std::string accept_header = "Accept: " + accept;
  // libcurl keeps using this list during perform, so it is held until the function returns.
  Headers headers(curl_calls().curl_slist_append(nullptr, accept_header.c_str()), curl_calls().curl_slist_free_all);
  Transfer transfer;
  transfer.sink = &sink;
  transfer.max_bytes = limits.max_bytes;
  // libcurl writes the text of its last error here; zero-filled so an empty first byte means it
  // wrote none.
  char error_text[CURL_ERROR_SIZE] = {};

  curl_calls().curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_calls().curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_calls().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_calls().curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
  // Restricts both the first request and every redirect target to https.
  curl_calls().curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_calls().curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_calls().curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_calls().curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  // No proxy, whatever the environment says.
  curl_calls().curl_easy_setopt(handle, CURLOPT_PROXY, "");
  // "*" exempts every host from proxying.
  curl_calls().curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_calls().curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes libcurl check that the certificate matches the host name.
  curl_calls().curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.trusted_ca_file) {
    curl_calls().curl_easy_setopt(handle, CURLOPT_CAINFO, options.trusted_ca_file->c_str());
    // With a custom bundle, the default CA directory is cleared so only that file is trusted.
    curl_calls().curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // A check must not hold the busy flag for long on a dead, slow or endless answer.
  curl_calls().curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  // With the next line: less than one byte a second for stall_time seconds ends the transfer.
  curl_calls().curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_calls().curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_time.count()));
  curl_calls().curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_time.count()));
  // An announced length above the limit is refused before any of the body is read.
  curl_calls().curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // Keeps libcurl from using signals, for example for name-resolution timeouts.
  curl_calls().curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_calls().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_calls().curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_calls().curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_calls().curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_calls().curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_calls().curl_easy_perform(handle);
  // Sink exceptions surface only here, after libcurl has returned.
  if (transfer.exception) std::rethrow_exception(transfer.exception);
  // An announced length over the limit fails before on_body runs, so refused is set here to report
  // it like an overrun.
  if (code == CURLE_FILESIZE_EXCEEDED) {
    transfer.refused = "the answer is larger than " + std::to_string(limits.max_bytes) + " bytes";
  }
  if (transfer.refused) {
    // If no headers had finished, the last status line seen is reported.
    const long status = transfer.final_status ? transfer.final_status : transfer.header_status;
    return HttpsAnswer{status, "the answer from " + url + " was not taken: " + *transfer.refused};
  }
  const std::string detail = error_text[0] ? error_text : curl_calls().curl_easy_strerror(code);
  if (code != CURLE_OK) {
    // Without a final status no answer arrived, so this is a failure rather than an answer with a
    // body error.
    if (transfer.final_status == 0) return fail("the request for " + url + " failed: " + detail);
    return HttpsAnswer{transfer.final_status, "the answer from " + url + " could not be read: " + detail};
  }
  long status = 0;
  // After success the status comes from libcurl itself.
  curl_calls().curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return HttpsAnswer{status, std::nullopt};
}

Result<HttpsResponse> https_get(const std::string& url, const std::string& accept, const HttpsOptions& options,
                                const TransferLimits& limits) {
  std::string body;
  // This sink never fails, so any body error comes from limits or transport.
  auto answer = https_fetch(url, accept, options, limits, [&body](std::string_view piece) -> Result<void> {
    body.append(piece);
    return {};
  });
  if (!answer) return Unexpected<Error>{answer.error()};
  // The body is kept even when body_error is set, so it may be partial.
  return HttpsResponse{answer->status, std::move(body), std::move(answer->body_error)};
}

}  // namespace orvel::updates
