/*
 * Runs a loopback HTTP server on a port chosen by the kernel. It has one accepting thread and one
 * thread per connection, and every wait watches a self-pipe written once at destruction. Each
 * connection reads one request head, records it, copies the route's answer under mutex_ and writes
 * it with the chosen framing, truncation or silence. With a TLS host, the connection must first be
 * a CONNECT to that host on port 443. TLS is then accepted with a self-signed certificate made at
 * construction, and the request inside the tunnel is answered the same way.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace orvel::testing {
namespace {

// Lower-case hex without prefix, as chunk sizes need: 10000 becomes "2710".
std::string hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// Only 200 and 404 get their own phrase. Every other status shares one generic phrase.
std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Status";
  }
}

// Adapts an OpenSSL free function into a unique_ptr deleter.
template <class T, void (*Free)(T*)>
struct Freed {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freed<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freed<BIO, BIO_free_all>>;

// Adds the oldest queued OpenSSL error to the message.
[[noreturn]] void tls_failure(const char* what) {
  throw std::runtime_error(std::string("the test HTTPS site: ") + what + ": " +
                           ERR_error_string(ERR_get_error(), nullptr));
}

// A self-signed P-256 certificate naming `host`, valid for a day.
std::pair<Key, Certificate> make_certificate(const std::string& host) {
  Key key(EVP_EC_gen("P-256"));
  Certificate certificate(X509_new());
  if (!key || !certificate) tls_failure("no key");
  // Value 2 encodes X.509 version 3, which the subject alternative name extension below requires.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Validity runs from an hour before now to a day after now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1,
                             0);
  // Issuer equals subject, and the same key signs below, which makes the certificate self-signed.
  X509_set_issuer_name(certificate.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
  // Clients match host names against this DNS entry, not only against CN.
  X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, ("DNS:" + host).c_str());
  if (!names) tls_failure("no subject alternative name");
  X509_add_ext(certificate.get(), names, -1);
  X509_EXTENSION_free(names);
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) tls_failure("cannot sign");
  return {std::move(key), std::move(certificate)};
}

// The memory BIO's data is not null-terminated, so the string is built from the returned size.
std::string pem_of(X509* certificate) {
  Bio out(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(out.get(), certificate);
  char* data = nullptr;
  long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

struct LocalHttpServer::Tls {
  // key and certificate are freed when this constructor returns. SSL_CTX_use_* keeps its own
  // references to them.
  explicit Tls(const std::string& host) {
    auto [key, certificate] = make_certificate(host);
    pem = pem_of(certificate.get());
    context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
      tls_failure("no server context");
    }
  }
  ~Tls() { SSL_CTX_free(context); }
  SSL_CTX* context = nullptr;
  std::string pem;
};

// One connection, plain or, once the tunnel is set up, TLS. Every wait also
// watches the server's stop pipe.
class LocalHttpServer::Channel {
 public:
  // Channel does not own `fd`; the connection thread closes it after answer returns.
  Channel(int fd, int stop) : fd_(fd), stop_(stop) {}
  ~Channel() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool start_tls(SSL_CTX* context) {
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, fd_);
    // Waits up to 10 s for the client's first bytes, so a stop aborts before the blocking
    // SSL_accept.
    return wait(10000) && SSL_accept(ssl_) == 1;
  }

  // Reads up to the end of a request's head; false when the peer or the server stops first.
  bool read_head(std::string& head) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      // TLS may already hold decrypted bytes that polling the socket would not show, so waiting is
      // skipped while SSL_pending reports some.
      if (!(ssl_ && SSL_pending(ssl_) > 0) && !wait(10000)) return false;
      long got = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  void send_all(std::string_view data) {
    while (!data.empty()) {
      // Loops over partial writes. A failed write drops the rest without notice.
      long sent = ssl_ ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                       : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Holds the connection, silent, until the server stops.
  void hold() {
    pollfd fds[1] = {{stop_, POLLIN, 0}};
    // Returns only once the stop pipe is readable; errors and interruptions poll again.
    while (::poll(fds, 1, -1) <= 0) {
    }
  }

 private:
  // Whether the connection has something to read before `ms` pass and the server goes on.
  bool wait(int ms) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    // A timeout, an error or a stop signal all give false.
    return ::poll(fds, 2, ms) > 0 && !fds[1].revents;
  }

  int fd_;
  int stop_;
  SSL* ssl_ = nullptr;
};

LocalHttpServer::LocalHttpServer() { start(); }

LocalHttpServer::LocalHttpServer(std::string tls_host)
    : tls_host_(std::move(tls_host)), tls_(std::make_unique<Tls>(tls_host_)) {
  start();
}

void LocalHttpServer::start() {
  // Port 0 lets the kernel choose a free port, which is read back below.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the test HTTP server cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, so everything serve reads is already set.
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  (void)::write(stop_pipe_[1], "x", 1);
  // The accepting thread is joined first, so connections_ has stopped growing before its threads
  // are joined.
  thread_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void LocalHttpServer::route(std::string path, HttpAnswer answer) {
  std::lock_guard lock(mutex_);
  // A later route for the same path replaces the earlier one.
  routes_[std::move(path)] = std::move(answer);
}

std::string LocalHttpServer::origin() const {
  // The https origin has no port: the default 443 is the one the CONNECT check expects.
  return tls_ ? "https://" + tls_host_ : "http://127.0.0.1:" + std::to_string(port_);
}

std::string LocalHttpServer::proxy_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

const std::string& LocalHttpServer::certificate_pem() const {
  static const std::string none;
  return tls_ ? tls_->pem : none;
}

std::string LocalHttpServer::url(std::string_view path) const { return origin() + std::string(path); }

std::vector<HttpRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Stop is checked before accept, so it wins over a pending connection.
    if (fds[1].revents) return;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // WebKit opens connections ahead of need; each waits on its own thread.
    connections_.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  }
}

void LocalHttpServer::answer(int connection) {
  Channel channel(connection, stop_pipe_[0]);
  if (tls_) {
    // The proxy's part: a tunnel to the site's host only, while it is reachable.
    std::string head;
    if (!channel.read_head(head)) return;
    // For host "a.test" this is "CONNECT a.test:443 ". The trailing space keeps a port such as
    // 4430 from matching.
    const std::string wanted = "CONNECT " + tls_host_ + ":443 ";
    // An unreachable site: the tunnel fails without an answer, as a connection
    // does when the network is down (a proxy's own error status would count as
    // the site's answer).
    if (head.rfind(wanted, 0) != 0 || !reachable_) return;
    channel.send_all("HTTP/1.1 200 Connection Established\r\n\r\n");
    // The handshake runs on the same socket right after the 200, inside the tunnel.
    if (!channel.start_tls(tls_->context)) return;
  }
  answer_request(channel);
}

void LocalHttpServer::answer_request(Channel& channel) {
  std::string head;
  if (!channel.read_head(head)) return;
  HttpRequest request;
  // "GET /a?b=1 HTTP/1.1" gives method "GET" and target "/a?b=1".
  std::size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  auto first_space = line.find(' ');
  auto second_space = line.find(' ', first_space + 1);
  request.method = line.substr(0, first_space);
  request.target = line.substr(first_space + 1, second_space - first_space - 1);
  std::size_t position = line_end + 2;
  while (position < head.size()) {
    std::size_t end = head.find("\r\n", position);
    // An empty line ends the headers.
    if (end == position || end == std::string::npos) break;
    std::string header = head.substr(position, end - position);
    auto colon = header.find(':');
    if (colon != std::string::npos) {
      std::string name = header.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      std::string value = header.substr(colon + 1);
      // Only leading spaces are trimmed. A repeated header name keeps its last value.
      value.erase(0, value.find_first_not_of(' '));
      request.headers[name] = value;
    }
    position = end + 2;
  }
  // The query is dropped for lookup: "/a?b=1" is looked up as "/a".
  std::string path = request.target.substr(0, request.target.find('?'));
  HttpAnswer answer;
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before answering, including for 404s and never-answered requests.
    requests_.push_back(request);
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      answer.status = 404;
      answer.body = "not found";
    } else {
      // The answer is copied, so it is sent outside the lock.
      answer = it->second;
    }
  }
  std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
  response += "Content-Type: " + answer.content_type + "\r\n";
  if (answer.framing == HttpAnswer::Framing::ContentLength) {
    response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  } else if (answer.framing == HttpAnswer::Framing::Chunked) {
    response += "Transfer-Encoding: chunked\r\n";
  }
  response += "Connection: close\r\n";
  for (auto& [name, value] : answer.headers) response += name + ": " + value + "\r\n";
  response += "\r\n";
  // With `never`, not even the head is sent.
  if (answer.never) return channel.hold();
  channel.send_all(response);
  // HEAD gets the head only, with Content-Length still giving the full body's size.
  if (request.method == "HEAD") return;
  std::string_view body = answer.body;
  if (answer.framing != HttpAnswer::Framing::Chunked) {
    // With a 100-byte body and cut_after 40, 40 bytes go out while Content-Length still says 100.
    if (answer.cut_after) body = body.substr(0, *answer.cut_after);
    channel.send_all(body);
    return;
  }
  // A chunk_size of 0 is treated as 1, so the loop advances.
  std::size_t chunk_size = std::max<std::size_t>(answer.chunk_size, 1);
  for (std::size_t start = 0; start < body.size(); start += chunk_size) {
    std::string_view chunk = body.substr(start, chunk_size);
    // With a 25-byte body, chunk size 10 and cut_after 15, the first chunk goes whole. The second
    // sends "a\r\n" and only 5 bytes. With cut_after 20, the second chunk goes whole and the loop
    // stops at start 20.
    if (answer.cut_after && *answer.cut_after <= start) return;
    std::string head = hex(chunk.size()) + "\r\n";
    if (answer.cut_after && *answer.cut_after < start + chunk.size()) {
      channel.send_all(head + std::string(chunk.substr(0, *answer.cut_after - start)));
      return;
    }
    channel.send_all(head + std::string(chunk) + "\r\n");
  }
  // The zero-length last chunk is sent only for bodies that are not cut.
  if (!answer.cut_after) channel.send_all("0\r\n\r\n");
}

}  // namespace orvel::testing
