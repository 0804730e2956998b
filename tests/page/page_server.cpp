// A small HTTP server on 127.0.0.1 for the browser tests of the built-in page.
// It answers every request with the shell's own serving code, headers
// included: a request for "/x?q" is served as "orvel://localhost/x?q" from the
// Doctor edition's compiled-in asset table and policy, for a window whose
// origin is this server's. It prints its port on the first line of standard
// output and ends when standard input closes.
#include <asio.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "assets/internal_scheme.h"
#include "assets/serve.h"
#include "config/context.h"

namespace {

using asio::ip::tcp;

const char* reason(int status) { return status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request"; }

void answer(tcp::socket socket, const orvel::config::Context& context, const std::string& origin) {
  std::string request;
  asio::error_code error;
  asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", error);
  if (error) return;  // a connection opened ahead of time and never used

  const std::size_t method_end = request.find(' ');
  const std::size_t target_end = request.find(' ', method_end + 1);
  const std::string method = request.substr(0, method_end);
  const std::string target = request.substr(method_end + 1, target_end - method_end - 1);

  std::string head;
  std::string body;
  if ((method == "GET" || method == "HEAD") && target.starts_with('/')) {
    auto response = orvel::assets::serve_asset(context.assets, context.config.content_security_policy,
                                               std::string(orvel::assets::kInternalOrigin) + target, origin);
    head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (method == "GET") body = std::move(response.body);
  } else {
    head = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n";
  }
  head += "Connection: close\r\n\r\n";
  asio::write(socket, std::array{asio::buffer(head), asio::buffer(body)}, error);
  socket.shutdown(tcp::socket::shutdown_both, error);
}

}  // namespace

int main() {
  const orvel::config::Context context = orvel::config::generated_context(orvel::assets::page_asset_table());
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const unsigned port = acceptor.local_endpoint().port();
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  std::printf("%u\n", port);
  std::fflush(stdout);

  std::thread([] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    std::_Exit(0);
  }).detach();

  for (;;) {
    tcp::socket socket(io);
    asio::error_code error;
    acceptor.accept(socket, error);
    if (error) continue;
    std::thread(answer, std::move(socket), std::cref(context), origin).detach();
  }
}
