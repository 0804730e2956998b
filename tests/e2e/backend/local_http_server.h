#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the window layer's tests: fixed
// answers by path, one request per connection, every request recorded.
//
// Made with a host name, it is an HTTPS site of that name instead: WebKit
// reaches it through the same server acting as its proxy for https (CONNECT),
// so a page can name a real portal host and still talk to the loopback only.
// Its certificate is made for this run; HttpsThrough (gtk_fixture.h) points
// WebKit at it and has it trust that certificate.
#include <atomic>
#include <map>
#include <memory>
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
  // How the end of the body is told: by Content-Length; by chunked transfer
  // coding in chunks of `chunk_size` bytes and the zero-length last chunk; or
  // only by closing the connection.
  enum class Framing { ContentLength, Chunked, ConnectionClose };
  Framing framing = Framing::ContentLength;
  std::size_t chunk_size = 10000;
  // When set, the connection is closed after this many bytes of the body,
  // before the end its framing promises. A chunked body is cut inside the
  // chunk that holds the next byte, or right after a whole chunk when the cut
  // falls between two; the zero-length last chunk never comes.
  std::optional<std::size_t> cut_after;
  // The request is taken and never answered: the connection stays open,
  // silent, until the server stops.
  bool never = false;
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
  // An HTTPS site for `tls_host`, reached through this server as a proxy.
  explicit LocalHttpServer(std::string tls_host);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Answers requests whose path (without the query) is `path`; others get 404.
  void route(std::string path, HttpAnswer answer);
  std::string url(std::string_view path) const;
  std::string origin() const;
  std::vector<HttpRequest> requests() const;

  // HTTPS sites: the proxy address to give WebKit for https, the site's
  // certificate in PEM, and whether the site can be reached at all (a site that
  // cannot is one the proxy fails to connect to, as when the network is down).
  std::string proxy_uri() const;
  const std::string& certificate_pem() const;
  void set_reachable(bool reachable) { reachable_ = reachable; }

 private:
  struct Tls;
  class Channel;
  void start();
  void serve();
  void answer(int connection);
  void answer_request(Channel& channel);

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::string tls_host_;
  std::unique_ptr<Tls> tls_;
  std::atomic<bool> reachable_ = true;
  mutable std::mutex mutex_;
  std::map<std::string, HttpAnswer> routes_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
  std::vector<std::thread> connections_;  // touched by the accepting thread only
};

}  // namespace orvel::testing
