/*
 * Runs a Python HTTPS server on the loopback address as a child process and steers it through
 * files in a temporary folder. start first makes a throwaway CA and a server certificate with
 * openssl. It then writes an empty route table and request log, spawns the script, and waits for
 * the script to write its port. Tests call set_routes to replace routes.json and requests() to
 * parse requests.log, one JSON object per line. The destructor terminates the child and reaps it.
 */
#pragma once
// A real HTTPS server on 127.0.0.1 (tests/updates/feed_server.py) with a CA and
// a certificate made by openssl for this run. Tests set routes and read the
// requests it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/spawn.h"
#include "updates/temp_folder.h"

// Passed to posix_spawn so the Python child inherits this process's environment.
extern char** environ;

namespace orvel::testing {

// Route describes how the server answers one path. The constructor is not explicit, so a bare
// status such as 404 converts to a route.
struct Route {
  Route(int status = 200, std::string body = "", std::string body_file = "", std::string location = "",
        bool truncate = false)
      : status(status), body(std::move(body)), body_file(std::move(body_file)), location(std::move(location)),
        truncate(truncate) {}
  int status;
  std::string body;
  std::string body_file;  // served instead of `body` when set
  std::string location;
  bool truncate;  // announces more bytes than it sends
  bool unannounced = false;  // sends no length; the body ends with the connection
  double drip_seconds = 0;   // sends the body a byte at a time, this far apart
};

class FeedServer {
 public:
  // Returns nullptr (with the reason in `error`) when the server cannot start.
  static std::unique_ptr<FeedServer> start(std::string& error) {
    // The constructor is private, so make_unique cannot reach it and new is wrapped by hand
    // instead.
    auto server = std::unique_ptr<FeedServer>(new FeedServer());
    // Certificates come first because launch hands their paths to the script. On either failure
    // the returned nullptr destroys the server, and that stops the child if launch got as far as
    // spawning it.
    if (!server->make_certificates(error) || !server->launch(error)) return nullptr;
    return server;
  }

  // Only a spawned child is signalled. waitpid reaps it so no zombie outlives the test, and
  // folder_ is destroyed only after this body runs.
  ~FeedServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  std::string url(std::string_view path) const { return "https://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int port() const { return port_; }
  const std::filesystem::path& ca_file() const { return ca_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  void set_routes(const std::vector<std::pair<std::string, Route>>& routes) {
    // The table is built whole, so each call replaces every earlier route. Optional fields are
    // written only when set.
    nlohmann::json table = nlohmann::json::object();
    for (const auto& [path, route] : routes) {
      nlohmann::json entry{{"status", route.status}, {"body", route.body}, {"truncate", route.truncate}};
      if (!route.body_file.empty()) entry["body_file"] = route.body_file;
      if (!route.location.empty()) entry["location"] = route.location;
      if (route.unannounced) entry["unannounced"] = true;
      if (route.drip_seconds > 0) entry["drip"] = route.drip_seconds;
      table[path] = entry;
    }
    // Writing under a temporary name and then renaming replaces routes.json in one step, so a
    // reader never sees a half-written table.
    write_file(folder_ / "routes.json.tmp", table.dump());
    std::filesystem::rename(folder_ / "routes.json.tmp", folder_ / "routes.json");
  }

  // Every request received so far: its path and headers, in order.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> lines;
    std::istringstream log(read_file(folder_ / "requests.log"));
    // Each line is parsed on its own; a line that is not valid JSON makes parse throw.
    for (std::string line; std::getline(log, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  std::vector<std::string> request_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : requests()) paths.push_back(request["path"]);
    return paths;
  }
  // Truncating the log means later requests() calls see only requests that arrive afterwards.
  void clear_requests() { write_file(folder_ / "requests.log", ""); }

  // A port on 127.0.0.1 where nothing listens.
  static int closed_port() {
    // Binding to port zero lets the kernel choose a free port, getsockname reads which one it
    // chose, and closing the socket leaves nothing listening there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }

 private:
  // Private so that instances come only from start, which fills in the certificates and the port.
  FeedServer() = default;

  // Runs openssl from a fixed path without output and succeeds only on exit status 0. On failure,
  // error names the subcommand, which is the first argument.
  bool openssl(const std::vector<std::string>& arguments, std::string& error) {
    std::vector<std::string> argv{"/usr/bin/openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto status = platform::run_silently(argv);
    if (status && *status == 0) return true;
    error = "openssl " + arguments.front() + " failed";
    return false;
  }

  // Runs three steps in order. The first makes a self-signed P-256 CA allowed to sign
  // certificates, the second makes a server key and signing request, and the third signs the
  // server certificate with that CA using server.ext. Both certificates last two days. The &&
  // chain stops at the first failure, leaving its message in error.
  bool make_certificates(std::string& error) {
    const auto at = [&](const char* name) { return (folder_ / name).string(); };
    ca_ = at("ca.pem");
    write_file(folder_ / "server.ext",
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    at("ca.key"), "-out", at("ca.pem"), "-days", "2", "-subj", "/CN=Orvel Updates Test CA", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   error) &&
           openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    at("server.key"), "-out", at("server.csr"), "-subj", "/CN=127.0.0.1"},
                   error) &&
           openssl({"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                    "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile", at("server.ext")},
                   error);
  }

  bool launch(std::string& error) {
    // routes.json and requests.log exist before the script starts, so requests() can read the log
    // at once.
    set_routes({});
    clear_requests();
    const std::string script = std::string(ORVEL_SOURCE_DIR) + "/tests/updates/feed_server.py";
    const std::filesystem::path port_file = folder_ / "port";
    std::vector<std::string> args{"/usr/bin/python3", script, "--cert", (folder_ / "server.pem").string(), "--key",
                                  (folder_ / "server.key").string(), "--routes", (folder_ / "routes.json").string(),
                                  "--log", (folder_ / "requests.log").string(), "--port-file", port_file.string()};
    // posix_spawn takes a null-terminated array of mutable char pointers. These pointers point
    // into args, which must outlive the call.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) {
      error = "cannot start python3";
      return false;
    }
    // Polls every 20 ms for up to 20 seconds for the script's port file. On timeout pid_ is
    // already set, so the destructor still stops the child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(port_file)) {
      if (std::chrono::steady_clock::now() > deadline) {
        error = "the feed server did not start";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port_ = std::stoi(read_file(port_file));
    return true;
  }

  // Holds the keys, certificates, route table, request log and port file for this run.
  TempFolder folder_;
  std::filesystem::path ca_;
  // Stays -1 until posix_spawn succeeds; the destructor signals only positive ids.
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace orvel::testing
