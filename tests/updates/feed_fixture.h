#pragma once
// One HTTPS feed server for a whole test suite, a signing key, and a bundle
// to update in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "updates/feed_server.h"
#include "updates/release_builder.h"
#include "updates/release_signing.h"
#include "updates/temp_folder.h"
#include "updates/update_state.h"

namespace orvel::testing {

class FeedTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    std::string error;
    server_ = FeedServer::start(error).release();
    if (!server_) start_error_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

 protected:
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no HTTPS feed server: " << *start_error_;
    server().set_routes({});
    server().clear_requests();
    write_file(bundle() / "orvel-doctor", "version 1.0.0");
    std::filesystem::create_directories(temporary());
    installer.trusted_ca_file = server().ca_file();
    installer.temporary_folder = temporary();
    installer.elevation_command = {"/bin/false"};
  }

  FeedServer& server() { return *server_; }
  std::filesystem::path bundle() const { return folder / "Applications/Orvel Doctor.app"; }
  std::filesystem::path executable() const { return bundle() / "orvel-doctor"; }
  std::filesystem::path temporary() const { return folder / "tmp"; }

  nlohmann::json settings(std::vector<std::string> endpoints) const {
    return {{"endpoints", std::move(endpoints)}, {"pubkey", key.pubkey_text()}, {"windows", {{"installMode", "passive"}}}};
  }

  // Serves a release archive at `path` and returns a manifest that offers it.
  nlohmann::json publish(const std::string& version, const std::string& path = "/releases/Orvel.app.tar.gz",
                         const std::string& trusted_comment = "timestamp:1700000000") {
    const std::string archive = make_tar_gz({folder_entry("Orvel Doctor.app/"),
                                             file_entry("Orvel Doctor.app/orvel-doctor", "version " + version, 0755)});
    const auto file = server().folder() / ("archive-" + std::to_string(++published_));
    write_file(file, archive);
    routes.emplace_back(path, Route{200, "", file.string()});
    return {{"version", version},
            {"notes", "Release notes"},
            {"pub_date", "2025-03-01T12:00:00Z"},
            {"platforms", {{"darwin-x86_64", {{"url", server().url(path)}, {"signature", key.sign(archive, trusted_comment)}}}}}};
  }

  void serve(const std::string& path, Route route) { routes.emplace_back(path, std::move(route)); }
  void serve_json(const std::string& path, const nlohmann::json& value) { serve(path, Route{200, value.dump()}); }
  void apply_routes() { server().set_routes(routes); }

  TempFolder folder;
  SigningKey key = SigningKey::generate();
  updates::InstallerOptions installer;
  std::vector<std::pair<std::string, Route>> routes;

 private:
  inline static FeedServer* server_ = nullptr;
  inline static std::string* start_error_ = nullptr;
  int published_ = 0;
};

}  // namespace orvel::testing
