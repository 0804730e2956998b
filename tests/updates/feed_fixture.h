#pragma once
// One HTTPS feed server for a whole test suite, a signing key, and a bundle
// to update in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
    write_file(executable(), "version 1.0.0");
    std::filesystem::create_directories(temporary());
    installer.trusted_ca_file = server().ca_file();
    installer.temporary_folder = temporary();
    installer.elevation_command = {"/bin/false"};
  }

  FeedServer& server() { return *server_; }
  std::filesystem::path bundle() const { return applications / "Orvel Doctor.app"; }
  std::filesystem::path executable() const { return bundle() / "Contents/MacOS/orvel-doctor"; }
  std::filesystem::path temporary() const { return folder / "tmp"; }

  // The updater section as every edition sets it, with the suite's feed and key.
  nlohmann::json settings(std::vector<std::string> endpoints) const {
    return {{"endpoints", std::move(endpoints)},
            {"pubkey", key.pubkey_text()},
            {"requireSignedVersion", true},
            {"windows", {{"installMode", "passive"}}}};
  }

  static std::string release_archive(const std::string& version) {
    return make_tar_gz({folder_entry("Orvel Doctor.app/"), folder_entry("Orvel Doctor.app/Contents/"),
                        file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "version " + version, 0755)});
  }

  // Serves a release archive at `path` and returns a manifest that offers it,
  // signed with its version unless `trusted_comment` says otherwise.
  nlohmann::json publish(const std::string& version, const std::string& path = "/releases/Orvel.app.tar.gz",
                         std::optional<std::string> trusted_comment = std::nullopt) {
    return publish_archive(version, release_archive(version), path,
                           trusted_comment ? *trusted_comment : "timestamp:1700000000\tversion:" + version);
  }

  nlohmann::json publish_archive(const std::string& version, const std::string& archive, const std::string& path,
                                 const std::string& trusted_comment) {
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
  std::filesystem::path applications = folder / "Applications";
  SigningKey key = SigningKey::generate();
  updates::InstallerOptions installer;
  std::vector<std::pair<std::string, Route>> routes;

 private:
  inline static FeedServer* server_ = nullptr;
  inline static std::string* start_error_ = nullptr;
  int published_ = 0;
};

}  // namespace orvel::testing
