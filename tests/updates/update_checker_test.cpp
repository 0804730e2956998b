// The updater against a real HTTPS feed on 127.0.0.1: how endpoints are
// tried, which releases are offered, what the requests carry, and the whole
// download, verification and installation.
#include "updates/update_checker.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "updates/feed_fixture.h"
#include "updates/small_tmpfs.h"
#include "updates/test_context.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Route;

// The version the checker is told is running; every offer in these tests is compared against it,
// so a manifest saying 1.2.0 is offered and one saying 1.0.0 is not.
const config::SemanticVersion kRunning = config::SemanticVersion::parse("1.0.0").value();

// Tests fill the fixture's `routes` and then call check() or outcome(), which hand those routes to
// the server, so routes added after a check take effect only at the next one.
class UpdateCheckerTest : public testing::FeedTest {
 protected:
  // Keys in `extra_settings` replace the top-level keys that settings() produced, because
  // json::update overwrites them. A checker that cannot be built comes back as the same kind of
  // error as a failed check.
  Result<std::optional<AvailableUpdate>> check(std::vector<std::string> endpoints, json extra_settings = json::object()) {
    apply_routes();
    json section = settings(std::move(endpoints));
    section.update(extra_settings);
    auto checker = build_checker(section, testing::kTestIdentifier, kRunning, executable(), installer);
    if (!checker) return Unexpected<Error>{checker.error()};
    return check_update(*checker);
  }

  // "none", "fail: <message>", or the offered version.
  std::string outcome(std::vector<std::string> endpoints) {
    auto result = check(std::move(endpoints));
    if (!result) return "fail: " + result.error().message;
    // The outer Result carries failures, and the inner optional is empty when the feed offers
    // nothing newer. For example, a 204 answer gives "none" and an offer of 1.2.0 gives "1.2.0".
    return *result ? (*result)->version : "none";
  }

  // Points at a port where no server listens, so the connection fails before any request reaches
  // the feed server. That is why the cases that use it list no "/a.json" among the paths asked.
  std::string refused() const { return "https://127.0.0.1:" + std::to_string(testing::FeedServer::closed_port()) + "/a.json"; }
};

// Read together, the cases show which failures pass on to the next endpoint: a refused connection,
// 404, 500 and a manifest without a version. They also show which end the whole check at the first
// endpoint: 204, a body that is not JSON and a body that cannot be read. A redirect is followed
// within the same endpoint.
TEST_F(UpdateCheckerTest, EndpointsAreTriedInOrderByTheirRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Route>> first;  // empty: the connection is refused
    std::vector<std::pair<std::string, Route>> second;
    // Only the prefix is compared, since failure messages go on with details after it.
    std::string expected;  // version, "none" or the start of "fail: ..."
    // These are the paths the server saw, in order, so this list shows whether the second endpoint
    // was tried at all.
    std::vector<std::string> asked;
  };
  const json valid = publish("1.2.0");
  // Keeps the same manifest without its "version" key, which the checker skips in favour of the
  // next endpoint rather than ending the check.
  const json without_version = [&] {
    json value = valid;
    value.erase("version");
    return value;
  }();
  const std::vector<Case> cases = {
      {"refused, then valid", {}, {{"/b.json", {200, valid.dump()}}}, "1.2.0", {"/b.json"}},
      {"404, then 204", {{"/a.json", {404, "gone"}}}, {{"/b.json", {204, ""}}}, "none", {"/a.json", "/b.json"}},
      {"204 ends the check", {{"/a.json", {204, ""}}}, {{"/b.json", {200, valid.dump()}}}, "none", {"/a.json"}},
      {"not JSON ends the check", {{"/a.json", {200, "<html>"}}}, {{"/b.json", {200, valid.dump()}}},
       "fail: the update manifest", {"/a.json"}},
      {"unreadable body ends the check", {{"/a.json", {200, valid.dump(), "", "", true}}},
       {{"/b.json", {200, valid.dump()}}}, "fail: the answer", {"/a.json"}},
      {"no version, then valid", {{"/a.json", {200, without_version.dump()}}}, {{"/b.json", {200, valid.dump()}}},
       "1.2.0", {"/a.json", "/b.json"}},
      {"no version, then 500", {{"/a.json", {200, without_version.dump()}}}, {{"/b.json", {500, "oops"}}},
       "fail: the manifest has no version", {"/a.json", "/b.json"}},
      {"500, then 500", {{"/a.json", {500, ""}}}, {{"/b.json", {500, ""}}}, "fail: no update endpoint",
       {"/a.json", "/b.json"}},
      {"refused, then 500", {}, {{"/b.json", {500, ""}}}, "fail: the request", {"/b.json"}},
      {"redirected", {{"/a.json", {302, "", "", "/moved.json"}}, {"/moved.json", {200, valid.dump()}}}, {}, "1.2.0",
       {"/a.json", "/moved.json"}},
  };
  const auto base_routes = routes;  // the published archive
  // Each case starts again from the published routes, so the routes one case adds are not seen by
  // the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    routes = base_routes;
    for (const auto& route : c.first) routes.push_back(route);
    for (const auto& route : c.second) routes.push_back(route);
    // Clears the request log so that request_paths() holds only this case's requests.
    server().clear_requests();
    const std::string first = c.first.empty() ? refused() : server().url("/a.json");
    const std::string result = outcome({first, server().url("/b.json")});
    EXPECT_TRUE(result.starts_with(c.expected)) << result;
    EXPECT_EQ(server().request_paths(), c.asked);
  }
}

// /loop.json redirects to itself, so the client gives up after following 10 redirects. With this
// as the only endpoint, the whole check fails with the request error.
TEST_F(UpdateCheckerTest, ARedirectLoopCountsAsAFailedRequest) {
  serve("/loop.json", {302, "", "", "/loop.json"});
  const std::string result = outcome({server().url("/loop.json")});
  EXPECT_TRUE(result.starts_with("fail: the request")) << result;
  EXPECT_EQ(server().request_paths().size(), 11u);  // the first request and 10 redirects
}

TEST_F(UpdateCheckerTest, OffersOnlyNewerReleases) {
  // A leading "v" is accepted, and the version is reported without it. An equal or older version
  // gives "none". The expectations also treat "1.0.0+2" as newer than 1.0.0, "1.0.0-rc.1" as
  // older, and a pre-release of 1.0.1 as newer.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"v1.2.0", "1.2.0"}, {"1.0.0", "none"},      {"0.9.0", "none"},
      {"1.0.0+2", "1.0.0+2"}, {"1.0.0-rc.1", "none"}, {"1.0.1-beta.1", "1.0.1-beta.1"},
  };
  for (const auto& [manifest_version, expected] : cases) {
    SCOPED_TRACE(manifest_version);
    // publish() adds the release's route again on each pass, so the routes of the earlier pass are
    // dropped first.
    routes.clear();
    json manifest = publish("1.0.0");
    manifest["version"] = manifest_version;
    serve_json("/latest.json", manifest);
    EXPECT_EQ(outcome({server().url("/latest.json")}), expected);
  }
}

TEST_F(UpdateCheckerTest, ReportsTheManifestsDetailsAndPrefersPlatformEntries) {
  // The platform entry's URL and the top-level "url" differ, so download_url shows that the
  // platform entry wins over the top-level fields.
  json manifest = publish("1.2.0", "/platform.tar.gz");
  manifest["url"] = server().url("/top-level.tar.gz");
  manifest["signature"] = "dG9w";
  serve_json("/latest.json", manifest);
  auto found = check({server().url("/latest.json")});
  ASSERT_TRUE(found && *found);
  const AvailableUpdate& update = **found;
  EXPECT_EQ(update.version, "1.2.0");
  EXPECT_EQ(update.current_version, "1.0.0");
  EXPECT_EQ(update.notes, "Release notes");
  EXPECT_EQ(update.pub_date, "2025-03-01T12:00:00Z");
  EXPECT_EQ(update.download_url, server().url("/platform.tar.gz"));
  EXPECT_EQ(update.bundle_path, bundle());
}

TEST_F(UpdateCheckerTest, AFeedWithReleasesOnlyForOtherPlatformsFailsWhateverTheVersion) {
  // Even the older 0.9.0, which would otherwise give "none", fails here. A feed with no entry for
  // this platform is treated as an error, not as the absence of an update.
  for (const char* version : {"1.2.0", "0.9.0"}) {
    routes.clear();
    json manifest = publish(version);
    // Assigning the whole object drops the darwin-x86_64 entry and keeps copies of it under the
    // names of two other platforms.
    manifest["platforms"] = {{"windows-x86_64", manifest["platforms"]["darwin-x86_64"]},
                             {"linux-x86_64", manifest["platforms"]["darwin-x86_64"]}};
    serve_json("/latest.json", manifest);
    EXPECT_TRUE(outcome({server().url("/latest.json")}).starts_with("fail: the update feed offers no release")) << version;
  }
}

TEST_F(UpdateCheckerTest, SendsOnlyAcceptAndItsOwnUserAgentAndUsesNoProxy) {
  serve_json("/latest.json", publish("1.2.0"));
  // A proxy from the environment would swallow the request: it is not used.
  ::setenv("https_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  // The proxy variables are removed before any ASSERT below can return early, so they never
  // outlive this check and affect later tests.
  auto found = check({server().url("/latest.json")});
  ::unsetenv("https_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().message);
  ASSERT_TRUE(install_update(**found));

  const auto requests = server().requests();
  // Two requests are expected: the manifest first, then the release download started by
  // install_update.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& [request, accept] : {std::pair{requests[0], "application/json"},
                                        std::pair{requests[1], "application/octet-stream"}}) {
    std::map<std::string, std::string> headers;
    // Each recorded header is a name and value pair. The whole map is compared, so any header
    // beyond these three fails the test.
    for (const auto& header : request["headers"]) headers[header[0]] = header[1];
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Accept", accept},
                                                           {"User-Agent", kUpdaterUserAgent},
                                                           {"Host", "127.0.0.1:" + std::to_string(server().port())}}));
  }
}

TEST_F(UpdateCheckerTest, CertificatesAreVerified) {
  serve_json("/latest.json", publish("1.2.0"));
  // Without the test CA file, verification falls back to CAs that do not know the test CA, so the
  // TLS handshake must fail.
  installer.trusted_ca_file.reset();  // the system's CAs do not know the test CA
  const std::string unknown_ca = outcome({server().url("/latest.json")});
  EXPECT_TRUE(unknown_ca.starts_with("fail: the request")) << unknown_ca;
  EXPECT_NE(unknown_ca.find("certificate"), std::string::npos) << unknown_ca;
  // Host names are verified: the certificate names the address 127.0.0.1, not "localhost".
  installer.trusted_ca_file = server().ca_file();
  const std::string other_name = outcome({"https://localhost:" + std::to_string(server().port()) + "/latest.json"});
  EXPECT_TRUE(other_name.starts_with("fail: the request")) << other_name;
  EXPECT_NE(other_name.find("localhost"), std::string::npos) << other_name;
  // Neither attempt got as far as an HTTP request, because both were stopped during the TLS
  // handshake.
  EXPECT_TRUE(server().request_paths().empty());
}

// build_checker refuses, while it builds the checker, an empty endpoint list, a plain http
// endpoint, and a section holding only "endpoints" without the rest that settings() fills in.
TEST_F(UpdateCheckerTest, ASettingsSectionWithoutEndpointsGivesNoChecker) {
  const auto build = [&](const json& section) {
    return build_checker(section, testing::kTestIdentifier, kRunning, executable(), installer).ok();
  };
  EXPECT_FALSE(build(settings({})));
  EXPECT_FALSE(build(settings({"http://127.0.0.1/latest.json"})));
  EXPECT_FALSE(build(json{{"endpoints", {server().url("/x")}}}));
}

TEST_F(UpdateCheckerTest, InstallsAVerifiedRelease) {
  serve_json("/latest.json", publish("1.2.0"));
  auto found = check({server().url("/latest.json")});
  ASSERT_TRUE(found && *found);
  auto installed = install_update(**found);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(testing::read_file(executable()), "version 1.2.0");
  // The unpacked release is left nowhere in the temporary folder once installation has succeeded.
  EXPECT_TRUE(fs::is_empty(temporary()));
}

TEST_F(UpdateCheckerTest, RefusedDownloadsAndSignaturesChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string failure;
  };
  // Each case edits a valid manifest after publish(). The check still offers the release, so every
  // failure below comes from install_update.
  const std::vector<Case> cases = {
      {"download answers 404",
       [&](json& m) { m["platforms"]["darwin-x86_64"]["url"] = server().url("/missing.tar.gz"); },
       "Download request failed with status: 404"},
      {"signed by another key",
       [&](json& m) {
         // A fresh key pair unrelated to the fixture's `key`, so its signature carries a different
         // key.
         const auto other = testing::SigningKey::generate();
         m["platforms"]["darwin-x86_64"]["signature"] = other.sign("whatever", "c");
       },
       "the release was signed with another key"},
      {"signature of another file",
       [&](json& m) { m["platforms"]["darwin-x86_64"]["signature"] = key.sign("another file", "c"); },
       "the release's signature does not verify"},
      {"signed for another version", [&](json& m) { m["version"] = "1.2.1"; }, "the signature names version 1.2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    routes.clear();
    json manifest = publish("1.2.0");
    c.change(manifest);
    serve_json("/latest.json", manifest);
    auto found = check({server().url("/latest.json")});
    ASSERT_TRUE(found && *found);
    auto installed = install_update(**found);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message.starts_with(c.failure)) << installed.error().message;
    EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
    EXPECT_TRUE(fs::is_empty(temporary()));  // nothing was unpacked
  }
}

// Debian's minisign writes no version unless asked: a release signed that
// way could be offered under any newer version, an old one among them.
TEST_F(UpdateCheckerTest, AnOldReleaseSignedWithoutItsVersionIsNotInstalledAsANewOne) {
  // The archive holds 0.5.0 while the manifest claims 9.9.9. The signed comment has no "version:"
  // field, unlike the "version:1.2.0" the other releases carry.
  serve_json("/latest.json", publish_archive("9.9.9", release_archive("0.5.0"), "/releases/old.tar.gz",
                                             "timestamp:1600000000\tfile:Orvel.app.tar.gz"));
  auto found = check({server().url("/latest.json")});
  ASSERT_TRUE(found && *found);
  auto installed = install_update(**found);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "the signature names no version");
  EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
  EXPECT_TRUE(fs::is_empty(temporary()));
}

// Manifests and releases larger than allowed are given up as soon as that is
// known, whether the length is announced or the body simply goes on.
TEST_F(UpdateCheckerTest, OversizedManifestsAndReleasesAreGivenUp) {
  // The limits are 65536 and 262144 bytes, the numbers the error messages are expected to quote.
  installer.limits.manifest_bytes = 64 << 10;
  installer.limits.release_bytes = 256 << 10;
  // Random bytes do not compress, so the 1 MiB file keeps the gzip archive above the 256 KiB
  // release limit.
  std::string noise(1 << 20, '\0');
  randombytes_buf(noise.data(), noise.size());
  const std::string large_release = testing::make_tar_gz(
      {testing::folder_entry("Orvel Doctor.app/"),
       testing::file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", "version 1.2.0", 0755),
       testing::file_entry("Orvel Doctor.app/Contents/Resources/noise", noise)});
  for (const bool unannounced : {false, true}) {
    SCOPED_TRACE(unannounced ? "no length announced" : "length announced");
    routes.clear();
    json manifest = publish("1.2.0");
    // 200 KiB of notes put the manifest above the 64 KiB limit.
    manifest["notes"] = std::string(200 << 10, 'n');
    serve("/large.json", [&] {
      Route route{200, manifest.dump()};
      route.unannounced = unannounced;
      return route;
    }());
    serve_json("/b.json", publish("1.2.0"));
    server().clear_requests();
    const std::string large_manifest = outcome({server().url("/large.json"), server().url("/b.json")});
    EXPECT_TRUE(large_manifest.starts_with("fail: the answer from")) << large_manifest;
    EXPECT_NE(large_manifest.find("larger than 65536 bytes"), std::string::npos) << large_manifest;
    // An oversized manifest ends the check: /b.json, which would have offered a valid release, is
    // never asked for.
    EXPECT_EQ(server().request_paths(), std::vector<std::string>{"/large.json"});

    routes.clear();
    json offer = publish_archive("1.2.0", large_release, "/releases/large.tar.gz", "version:1.2.0");
    // The last route that publish_archive added is the archive's, so only the download is sent
    // without a length, not the manifest served after it.
    routes.back().second.unannounced = unannounced;
    serve_json("/latest.json", offer);
    auto found = check({server().url("/latest.json")});
    ASSERT_TRUE(found && *found);
    auto installed = install_update(**found);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find("larger than 262144 bytes"), std::string::npos)
        << installed.error().message;
    EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
    EXPECT_TRUE(fs::is_empty(temporary()));
  }
}

// A feed that sends a byte now and then never stalls, yet must not hold a
// check (and with it the busy flag) for long: every request has a time limit.
TEST_F(UpdateCheckerTest, AFeedThatDripsIsGivenUpAtTheTimeLimit) {
  installer.limits.manifest_time = std::chrono::seconds(1);
  installer.limits.release_time = std::chrono::seconds(1);
  // Dripping sends the body a little at a time, so the connection never goes idle long enough to
  // count as stalled.
  Route dripping{200, publish("1.2.0").dump()};
  dripping.drip_seconds = 0.05;  // the whole manifest would take about 20 s
  serve("/dripping.json", dripping);
  const std::string result = outcome({server().url("/dripping.json")});
  EXPECT_TRUE(result.starts_with("fail: the answer from")) << result;
  EXPECT_NE(result.find("timed out"), std::string::npos) << result;

  routes.clear();
  json manifest = publish("1.2.0");
  // routes.back() is the archive that publish() just added, so only the download drips, while the
  // manifest is served at once and the check succeeds.
  routes.back().second.drip_seconds = 0.05;
  serve_json("/latest.json", manifest);
  auto found = check({server().url("/latest.json")});
  ASSERT_TRUE(found && *found);
  auto installed = install_update(**found);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().message.find("timed out"), std::string::npos) << installed.error().message;
  EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
  EXPECT_TRUE(fs::is_empty(temporary()));
}

// The release is stored on the bundle's volume while it is checked; when it
// does not fit there, the download fails and the bundle stays.
TEST_F(UpdateCheckerTest, AReleaseThatDoesNotFitTheDiskIsNotInstalled) {
  // The 4 MiB tmpfs cannot hold the archive of 6 MiB of random, incompressible bytes.
  auto disk = testing::SmallTmpfs::mount(folder / "disk", "4m");
  if (!disk) GTEST_SKIP() << "mounting a tmpfs needs root";
  // Moving the applications folder onto the small volume puts the bundle there, so the executable
  // is written anew at its new path.
  applications = disk->path() / "Applications";
  testing::write_file(executable(), "version 1.0.0");
  std::string noise(6 << 20, '\0');
  randombytes_buf(noise.data(), noise.size());
  serve_json("/latest.json",
             publish_archive("1.2.0",
                             testing::make_tar_gz({testing::folder_entry("Orvel Doctor.app/"),
                                                   testing::file_entry("Orvel Doctor.app/Contents/noise", noise)}),
                             "/releases/large.tar.gz", "version:1.2.0"));
  auto found = check({server().url("/latest.json")});
  ASSERT_TRUE(found && *found);
  auto installed = install_update(**found);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().message.find("cannot store the release"), std::string::npos)
      << installed.error().message;
  EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
  // Applications still holds exactly one entry, the bundle, so no partly stored release is left
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace orvel::updates
