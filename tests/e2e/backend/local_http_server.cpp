#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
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
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  (void)::write(stop_pipe_[1], "x", 1);
  thread_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void LocalHttpServer::route(std::string path, HttpAnswer answer) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(answer);
}

std::string LocalHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LocalHttpServer::url(std::string_view path) const { return origin() + std::string(path); }

std::vector<HttpRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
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
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, 10000) <= 0 || fds[1].revents) return;
    ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  HttpRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  auto first_space = line.find(' ');
  auto second_space = line.find(' ', first_space + 1);
  request.method = line.substr(0, first_space);
  request.target = line.substr(first_space + 1, second_space - first_space - 1);
  std::size_t position = line_end + 2;
  while (position < head.size()) {
    std::size_t end = head.find("\r\n", position);
    if (end == position || end == std::string::npos) break;
    std::string header = head.substr(position, end - position);
    auto colon = header.find(':');
    if (colon != std::string::npos) {
      std::string name = header.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[name] = value;
    }
    position = end + 2;
  }
  std::string path = request.target.substr(0, request.target.find('?'));
  HttpAnswer answer;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      answer.status = 404;
      answer.body = "not found";
    } else {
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
  send_all(connection, response);
  if (request.method == "HEAD") return;
  std::string_view body = answer.body;
  if (answer.framing != HttpAnswer::Framing::Chunked) {
    if (answer.cut_after) body = body.substr(0, *answer.cut_after);
    send_all(connection, body);
    return;
  }
  std::size_t chunk_size = std::max<std::size_t>(answer.chunk_size, 1);
  for (std::size_t start = 0; start < body.size(); start += chunk_size) {
    std::string_view chunk = body.substr(start, chunk_size);
    if (answer.cut_after && *answer.cut_after <= start) return;
    std::string head = hex(chunk.size()) + "\r\n";
    if (answer.cut_after && *answer.cut_after < start + chunk.size()) {
      send_all(connection, head + std::string(chunk.substr(0, *answer.cut_after - start)));
      return;
    }
    send_all(connection, head + std::string(chunk) + "\r\n");
  }
  if (!answer.cut_after) send_all(connection, "0\r\n\r\n");
}

}  // namespace orvel::testing
