// The updater's peak memory while it checks a loopback HTTPS feed and
// downloads, verifies and installs a 200 MiB release over a small bundle; and
// its time and peak memory while it installs a release whose bundle holds a
// chain of folders thousands deep.
//
// Each install runs in a child process forked from the benchmark, so its
// memory is its own: the child reports its resident set before the check and
// its high-water mark (VmHWM) after the installation. The 200 MiB release is
// random (incompressible) data, so the archive is as large as the bundle it
// holds. The bundles go to the temporary folder ($TMPDIR, else /tmp).
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "updates/bundle_install.h"
#include "updates/feed_server.h"
#include "updates/release_builder.h"
#include "updates/release_signing.h"
#include "updates/temp_folder.h"
#include "updates/tree_removal.h"
#include "updates/update_checker.h"

namespace {

using namespace orvel;
namespace fs = std::filesystem;

constexpr std::size_t kPayloadFiles = 8;
constexpr std::size_t kPayloadFileBytes = 25u << 20;  // 8 x 25 MiB = 200 MiB
constexpr const char* kVersion = "1.2.0";

// Writes the release archive to `path` a block at a time.
void write_release(const fs::path& path) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
  archive_write_set_format_pax_restricted(writer);
  if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write release");
  const auto add = [&](const std::string& name, mode_t type, std::size_t size) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, ("Orvel Doctor.app/" + name).c_str());
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, 0755);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_write_header(writer, entry);
    archive_entry_free(entry);
  };
  add("", AE_IFDIR, 0);
  add("Contents/", AE_IFDIR, 0);
  add("Contents/MacOS/", AE_IFDIR, 0);
  add("Contents/Resources/", AE_IFDIR, 0);
  const std::string executable = std::string("version ") + kVersion;
  add("Contents/MacOS/orvel-doctor", AE_IFREG, executable.size());
  archive_write_data(writer, executable.data(), executable.size());
  std::string block(1u << 20, '\0');
  for (std::size_t file = 0; file < kPayloadFiles; ++file) {
    add("Contents/Resources/payload-" + std::to_string(file) + ".bin", AE_IFREG, kPayloadFileBytes);
    for (std::size_t written = 0; written < kPayloadFileBytes; written += block.size()) {
      randombytes_buf(block.data(), block.size());
      archive_write_data(writer, block.data(), block.size());
    }
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

std::string blake2b_of(const fs::path& path) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::ifstream file(path, std::ios::binary);
  std::string block(1u << 20, '\0');
  while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                              static_cast<unsigned long long>(file.gcount()));
  }
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, digest, sizeof digest);
  return testing::bytes_of(digest, sizeof digest);
}

// The feed: a server, a signed release and its manifest, made once.
struct Feed {
  std::unique_ptr<testing::FeedServer> server;
  testing::SigningKey key = testing::SigningKey::generate();
  nlohmann::json settings;

  Feed() {
    std::string error;
    server = testing::FeedServer::start(error);
    if (!server) throw std::runtime_error(error);
    const fs::path archive = server->folder() / "release.tar.gz";
    write_release(archive);
    const nlohmann::json manifest = {
        {"version", kVersion},
        {"platforms",
         {{"darwin-x86_64",
           {{"url", server->url("/release.tar.gz")},
            {"signature", key.sign_digest(blake2b_of(archive), std::string("timestamp:1700000000\tversion:") + kVersion)}}}}}};
    server->set_routes({{"/latest.json", testing::Route{200, manifest.dump()}},
                        {"/release.tar.gz", testing::Route{200, "", archive.string()}}});
    settings = {{"endpoints", {server->url("/latest.json")}},
                {"pubkey", key.pubkey_text()},
                {"requireSignedVersion", true}};
  }
};

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size() + 1));
  }
  return -1;
}

struct ChildReport {
  long baseline_kib = 0;
  long peak_kib = 0;
  bool installed = false;
};

// The highest of each child's peak and of its growth over the iterations.
struct Peaks {
  long peak_kib = 0;
  long growth_kib = 0;

  void add(const ChildReport& report) {
    peak_kib = std::max(peak_kib, report.peak_kib);
    growth_kib = std::max(growth_kib, report.peak_kib - report.baseline_kib);
  }
  void count_in(benchmark::State& state) const {
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    state.counters["growth_MiB"] = static_cast<double>(growth_kib) / 1024.0;
  }
};

// Runs `install` (which says whether it installed) in a child process; what
// the child reports comes back over a pipe.
template <class Install>
ChildReport in_child(const Install& install) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    ChildReport report;
    report.baseline_kib = status_kib("VmRSS:");
    report.installed = install();
    report.peak_kib = status_kib("VmHWM:");
    (void)!::write(pipe_ends[1], &report, sizeof report);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  ChildReport report;
  if (::read(pipe_ends[0], &report, sizeof report) != sizeof report) report = {};
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

// Checks and installs from the feed.
ChildReport install_in_child(const Feed& feed, const fs::path& executable, const updates::InstallerOptions& options) {
  return in_child([&] {
    const auto version = config::SemanticVersion::parse("1.0.0").value();
    auto checker = updates::build_checker(feed.settings, "health.orvel.desktop.doctor", version, executable, options);
    if (!checker) return false;
    auto found = updates::check_update(*checker);
    if (!found || !*found) return false;
    auto installed = updates::install_update(**found);
    if (!installed) std::fprintf(stderr, "not installed: %s\n", installed.error().message.c_str());
    return installed.ok();
  });
}

void BM_InstallA200MiBRelease(benchmark::State& state) {
  static const Feed feed;
  Peaks peaks;
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempFolder folder;
    const fs::path executable = folder / "Applications/Orvel Doctor.app/Contents/MacOS/orvel-doctor";
    testing::write_file(executable, "version 1.0.0");
    fs::create_directories(folder / "tmp");
    updates::InstallerOptions options;
    options.trusted_ca_file = feed.server->ca_file();
    options.temporary_folder = folder / "tmp";
    options.elevation_command = {"/bin/false"};
    state.ResumeTiming();

    const ChildReport report = install_in_child(feed, executable, options);
    if (!report.installed || testing::read_file(executable) != std::string("version ") + kVersion) {
      state.SkipWithError("the release was not installed");
      return;
    }
    peaks.add(report);
  }
  peaks.count_in(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadFiles * kPayloadFileBytes));
}
BENCHMARK(BM_InstallA200MiBRelease)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A release whose bundle holds a chain of folders `range(0)` deep with a file
// at its end; with `range(1)` set, every folder of the chain is an entry of
// its own. Unpacked and installed over a small bundle, straight from the
// archive file: no feed, no signature.
void BM_InstallADeepChainOfFolders(benchmark::State& state) {
  const auto depth = state.range(0);
  const bool every_folder_stored = state.range(1) != 0;
  std::vector<testing::ArchiveEntry> entries{
      testing::folder_entry("Orvel Doctor.app/"),
      testing::file_entry("Orvel Doctor.app/Contents/MacOS/orvel-doctor", std::string("version ") + kVersion, 0755)};
  std::string chain = "Orvel Doctor.app/Contents/Resources/";
  for (std::int64_t level = 0; level < depth; ++level) {
    chain += "d/";
    if (every_folder_stored) entries.push_back(testing::folder_entry(chain));
  }
  entries.push_back(testing::file_entry(chain + "bottom", "deep"));
  const std::string archive = testing::make_tar_gz(entries);

  Peaks peaks;
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempFolder folder;
    const fs::path bundle = folder / "Applications/Orvel Doctor.app";
    testing::write_file(bundle / "Contents/MacOS/orvel-doctor", "version 1.0.0");
    fs::create_directories(folder / "tmp");
    updates::InstallerOptions options;
    options.temporary_folder = folder / "tmp";
    options.elevation_command = {"/bin/false"};
    const testing::ArchiveFile file(folder / "release.tar.gz", archive);
    state.ResumeTiming();

    const ChildReport report = in_child([&] {
      auto installed = updates::install_release(file.fd(), {bundle, "health.orvel.desktop.doctor"}, options);
      if (!installed) std::fprintf(stderr, "not installed: %s\n", installed.error().message.c_str());
      return installed.ok();
    });

    state.PauseTiming();
    const bool replaced = testing::read_file(bundle / "Contents/MacOS/orvel-doctor") == std::string("version ") + kVersion;
    // Faster than the standard library's removal, which walks paths.
    updates::remove_tree(folder.path());
    state.ResumeTiming();
    if (!report.installed || !replaced) {
      state.SkipWithError("the release was not installed");
      return;
    }
    peaks.add(report);
  }
  peaks.count_in(state);
  state.counters["archive_KiB"] = static_cast<double>(archive.size()) / 1024.0;
}
BENCHMARK(BM_InstallADeepChainOfFolders)
    ->ArgNames({"depth", "every_folder_stored"})
    ->Args({12000, 0})
    ->Args({48000, 0})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
