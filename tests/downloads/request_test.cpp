// The request side: which downloads start, and the destination each one gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "downloads/download_fixture.h"
#include "downloads/reservation.h"

namespace orvel::testing {
namespace {

using Requests = DownloadFixture;

// request() runs the main window's download handler; an allowed download is redirected from the
// webview's default folder into the fixture's Downloads folder.
TEST_F(Requests, AcceptsPortalBlobDocumentAndDataUrls) {
  for (const char* url : {"https://doctor.orvel.example/reports/q1.pdf",
                          "blob:https://doctor.orvel.example/7d1c5b9e-1f0e-4a47-9c55-2f1b2d8f3a10",
                          "https://storage.orvel-files.example/storage/v1/object/sign/rx.pdf?token=abc",
                          "https://cdn.orvel-files.example/storage/v1/object/public/a.pdf", "data:text/plain,hello",
                          "data:,"}) {
    auto result = request(url);
    EXPECT_TRUE(result.allowed) << url;
    EXPECT_EQ(result.destination.parent_path(), downloads) << url;
  }
}

TEST_F(Requests, CancelsEverythingElseLeavingNoTrace) {
  // These cover another host, plain http, a non-default port, the file scheme, a blob of a foreign
  // origin, a storage host outside the accepted path, and another scheme.
  for (const char* url : {"https://evil.example/q1.pdf", "http://doctor.orvel.example/q1.pdf",
                          "https://doctor.orvel.example:8443/q1.pdf", "file:///etc/passwd",
                          "blob:https://evil.example/7d1c5b9e-1f0e-4a47-9c55-2f1b2d8f3a10",
                          "https://storage.orvel-files.example/elsewhere/rx.pdf", "ftp://doctor.orvel.example/x"}) {
    auto result = request(url, "q1.pdf");
    EXPECT_FALSE(result.allowed) << url;
    // A refused request leaves the destination the webview proposed untouched.
    EXPECT_EQ(result.destination, root / "webview-default" / "q1.pdf") << url;
  }
  // No refusal records a reservation, so the pending map stays without any entry at all.
  EXPECT_TRUE(shell->pending_downloads.get().empty());
}

TEST_F(Requests, SavesUnderTheCleanedNameInTheDownloadsFolder) {
  auto result = request("https://doctor.orvel.example/x", "Q1: sales?.pdf");
  ASSERT_TRUE(result.allowed);
  // The colon and question mark are dropped by the same cleaning clean_file_name performs.
  EXPECT_EQ(result.destination, downloads / "Q1 sales.pdf");
  EXPECT_TRUE(std::filesystem::is_directory(downloads));
  // The reservation is queued under the URL text, and its front is the destination handed back.
  EXPECT_EQ(pending_front("https://doctor.orvel.example/x"), downloads / "Q1 sales.pdf");
}

struct Numbering {
  std::vector<std::string> present;
  std::string proposed;
  std::string chosen;
};

TEST_F(Requests, NumbersNamesThatAreTaken) {
  // Each row lists files already present, the proposed name and the expected pick; with only
  // "report (1).pdf" present the bare name is still free, and the number goes before the last
  // extension only.
  const std::vector<Numbering> table{
      {{"report.pdf"}, "report.pdf", "report (1).pdf"},
      {{"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
      {{"report (1).pdf"}, "report.pdf", "report.pdf"},
      {{".x"}, ". .x", ".x (1)"},  // the one way a cleaned name keeps a leading dot
      {{"name."}, "name.", "name (1)."},
      {{"download"}, "...", "download (1)"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
  };
  for (const auto& row : table) {
    // Every row starts from an empty folder so files from earlier rows cannot push the numbering.
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directories(downloads);
    for (const auto& name : row.present) touch(downloads / name);
    // A URL of its own per row keeps earlier reservations out of the way.
    auto result = request("https://doctor.orvel.example/" + std::to_string(&row - table.data()), row.proposed);
    EXPECT_EQ(result.destination, downloads / row.chosen) << row.proposed;
  }
}

// Any entry holds its name, a link that leads nowhere included; the entries
// stay as they were.
TEST_F(Requests, FoldersAndLinksOfEveryKindCountAsTaken) {
  std::filesystem::create_directories(downloads / "a.pdf");
  touch(root / "target");
  std::filesystem::create_symlink(root / "target", downloads / "b.pdf");
  std::filesystem::create_symlink(root / "missing", downloads / "c.pdf");
  // This link is relative and points at another link that leads nowhere.
  std::filesystem::create_symlink("c.pdf", downloads / "d.pdf");  // a link to a dangling link
  for (const char* name : {"a", "b", "c", "d"}) {
    auto result = request(std::string("https://doctor.orvel.example/") + name, std::string(name) + ".pdf");
    // Each name is numbered, dangling links included, so a check that follows links, as
    // std::filesystem::exists does, would miss c and d.
    EXPECT_EQ(result.destination, downloads / (std::string(name) + " (1).pdf"));
  }
  // The dangling link is neither replaced nor followed while the name is chosen.
  EXPECT_TRUE(std::filesystem::is_symlink(downloads / "c.pdf"));
  EXPECT_EQ(std::filesystem::read_symlink(downloads / "c.pdf"), root / "missing");
}

// Whichever name the search ends with, numbered or with the process id, a
// file can be made under it, however long the proposed name.
TEST_F(Requests, EveryNameTheSearchMayChooseForALongNameCanBeCreated) {
  auto created = [](const std::filesystem::path& path) {
    std::ofstream file(path);
    return file.good() && std::filesystem::exists(path);
  };
  std::string proposed;
  // Ninety three-byte characters plus ".pdf" make 274 bytes, above the 255-byte limit, so the stem
  // has to be shortened.
  for (int i = 0; i < 90; ++i) proposed += "\u09aa";
  proposed += ".pdf";
  auto first = request("https://doctor.orvel.example/long/0", proposed).destination;
  EXPECT_EQ(first.extension(), ".pdf");
  ASSERT_TRUE(created(first)) << first;
  const std::string first_name = first.filename();
  // The fitted name is split so the numbered candidates can be rebuilt exactly as the search would
  // build them.
  auto [stem, extension] = downloads::split_extension(first_name);
  // Each of (1) to (9999) must be creatable, which proves the fitted stem left room for the widest
  // number; filling them all also takes every numbered name.
  for (int n = 1; n <= 9999; ++n) {
    ASSERT_TRUE(created(downloads / (std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension))))
        << n;
  }
  auto last = request("https://doctor.orvel.example/long/1", proposed).destination;
  // With every numbered name from 1 to 9999 taken, the test expects the process id to appear in
  // the brackets.
  EXPECT_EQ(last.filename(), std::string(stem) + " (" + std::to_string(::getpid()) + ")" + std::string(extension));
  EXPECT_TRUE(created(last));
}

TEST_F(Requests, PendingReservationsHoldTheirNamesUntilTakenBack) {
  const std::string url = "https://doctor.orvel.example/report";
  auto first = request(url).destination;
  auto second = request("https://doctor.orvel.example/other", "report.pdf").destination;
  EXPECT_EQ(first, downloads / "report.pdf");
  // The second request sees the first reservation although no file exists at that path yet.
  EXPECT_EQ(second, downloads / "report (1).pdf");
  EXPECT_FALSE(std::filesystem::exists(first));

  touch(first);
  // Finishing the URL takes its reservation back, so removing the file frees the name entirely.
  finish(url, true);
  std::filesystem::remove(first);
  EXPECT_EQ(request("https://doctor.orvel.example/third", "report.pdf").destination, downloads / "report.pdf");
}

// Six threads each reserve forty times for their own URL against one shared pending map.
TEST_F(Requests, ConcurrentReservationsNeverShareAPath) {
  constexpr int kThreads = 6;
  constexpr int kEach = 40;
  std::vector<std::vector<std::filesystem::path>> chosen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        chosen[t].push_back(downloads::reserve_destination(shell->pending_downloads, downloads, "report.pdf",
                                                           "https://doctor.orvel.example/" + std::to_string(t)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::filesystem::path> distinct;
  for (auto& list : chosen) distinct.insert(list.begin(), list.end());
  // 6 × 40 = 240 distinct paths shows no two reservations ever received the same name.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(distinct.count(downloads / "report.pdf"));
  // The numbering leaves no gaps: report.pdf plus (1) through (239) account for all 240 names.
  EXPECT_TRUE(distinct.count(downloads / ("report (" + std::to_string(kThreads * kEach - 1) + ").pdf")));
}

// Without a folder from the backend, Downloads under HOME is used; HOME points at the fixture's
// home, which does not exist yet, so the parent folders have to be created.
TEST_F(Requests, FallsBackToDownloadsInTheHomeFolderCreatingParents) {
  backend->set_downloads_folder(std::nullopt);
  auto result = request("https://doctor.orvel.example/x");
  EXPECT_EQ(result.destination, home / "Downloads" / "report.pdf");
  EXPECT_TRUE(std::filesystem::is_directory(home / "Downloads"));
}

// A plain file sits where a parent folder should be, so creating the folder fails, yet the request
// is still allowed and the path is still reserved.
TEST_F(Requests, AFolderThatCannotBeCreatedStillGetsAReservation) {
  touch(root / "plain-file");
  backend->set_downloads_folder(root / "plain-file" / "Downloads");
  auto result = request("https://doctor.orvel.example/x");
  EXPECT_TRUE(result.allowed);
  EXPECT_EQ(result.destination, root / "plain-file" / "Downloads" / "report.pdf");
}

// A single leading dot belongs to the stem, and a trailing dot is itself the extension.
TEST(SplitExtension, SplitsAtTheLastFullStopUnlessItLeads) {
  using downloads::split_extension;
  EXPECT_EQ(split_extension("archive.tar.gz"), (std::pair<std::string_view, std::string_view>{"archive.tar", ".gz"}));
  EXPECT_EQ(split_extension(".profile"), (std::pair<std::string_view, std::string_view>{".profile", ""}));
  EXPECT_EQ(split_extension("name."), (std::pair<std::string_view, std::string_view>{"name", "."}));
  EXPECT_EQ(split_extension("README"), (std::pair<std::string_view, std::string_view>{"README", ""}));
}

}  // namespace
}  // namespace orvel::testing
