#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the window layer's tests: fixed
// answers by path, one connection at a time, every request recorded.
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvel::testing {

struct HttpAnswer {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the connection is closed after this many bytes of the body,
  // although Content-Length promises all of it.
  std::optional<std::size_t> cut_after;
};

// An HTML page answered with 200.
inline HttpAnswer html_page(std::string body) {
  HttpAnswer answer;
  answer.body = std::move(body);
  return answer;
}

struct HttpRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;  // names in lower case
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Answers requests whose path (without the query) is `path`; others get 404.
  void route(std::string path, HttpAnswer answer);
  std::string url(std::string_view path) const;
  std::string origin() const;
  std::vector<HttpRequest> requests() const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, HttpAnswer> routes_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
  std::vector<std::thread> connections_;  // touched by the accepting thread only
};

}  // namespace orvel::testing
