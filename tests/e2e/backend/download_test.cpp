// WebKit's downloads, reported to the download handler of the window that started them.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtk_fixture.h"
#include "local_http_server.h"

namespace orvel::testing {
namespace {

using platform::DownloadFinished;
using platform::DownloadRequested;
using platform::FirstUrl;
using platform::WindowSpec;

struct Reported {
  std::vector<DownloadRequested> requested;
  std::vector<DownloadFinished> finished;
  std::vector<std::string> windows;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

class DownloadTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    folder = std::filesystem::path(::testing::TempDir()) / ("downloads-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    server.route("/page", html_page("<!doctype html><p>downloads</p>"));
    HttpAnswer report;
    report.content_type = "application/octet-stream";
    report.headers = {{"Content-Disposition", "attachment; filename=\"report.pdf\""}};
    report.body = std::string(100000, 'r');
    server.route("/report", report);
    HttpAnswer cut = report;
    cut.cut_after = 1000;
    server.route("/cut", cut);
  }
  void TearDown() override {
    GtkWindowTest::TearDown();
    std::filesystem::remove_all(folder);
  }

  // Accepts downloads whose path is not "/refused" and saves them in `folder`
  // under "saved-" and the proposed name.
  std::shared_ptr<platform::gtk::GtkWebWindow> open_downloading_window(std::shared_ptr<Reported> reported) {
    WindowSpec spec;
    spec.label = "downloading";
    spec.first_url = FirstUrl{FirstUrl::Kind::External, server.url("/page")};
    spec.on_download = [this, reported](platform::Window& window, platform::DownloadEvent& event) {
      reported->windows.push_back(window.label());
      if (auto* requested = std::get_if<DownloadRequested>(&event)) {
        reported->requested.push_back(*requested);
        if (requested->url.path() == "/refused") return false;
        requested->destination = folder / ("saved-" + requested->destination.filename().string());
        return true;
      }
      reported->finished.push_back(std::get<DownloadFinished>(event));
      return true;
    };
    return open(std::move(spec));
  }

  std::filesystem::path folder;
  LocalHttpServer server;
};

TEST_F(DownloadTest, AnAttachmentIsRequestedSavedWhereTheHandlerSaysAndReportedFinished) {
  auto reported = std::make_shared<Reported>();
  auto window = open_downloading_window(reported);
  ASSERT_TRUE(window);
  evaluate(window->web_view(), "location.href = '/report'; 1");
  ASSERT_TRUE(pump_until([&] { return !reported->finished.empty(); }));
  ASSERT_EQ(reported->requested.size(), 1u);
  EXPECT_EQ(reported->requested[0].url.href(), server.url("/report"));
  // Proposed: the server's file name in the user's download folder.
  EXPECT_EQ(reported->requested[0].destination.filename(), "report.pdf");
  auto downloads = backend().downloads_folder().value_or(std::filesystem::path(g_get_home_dir()) / "Downloads");
  EXPECT_EQ(reported->requested[0].destination.parent_path(), downloads);

  ASSERT_EQ(reported->finished.size(), 1u);
  EXPECT_TRUE(reported->finished[0].success);
  EXPECT_EQ(reported->finished[0].url.href(), server.url("/report"));
  EXPECT_EQ(reported->finished[0].path, folder / "saved-report.pdf");
  EXPECT_EQ(read_file(folder / "saved-report.pdf"), std::string(100000, 'r'));
  EXPECT_THAT(reported->windows, ::testing::Each(std::string("downloading")));
  // The page stays where it was.
  EXPECT_EQ(window->current_url()->href(), server.url("/page"));
}

TEST_F(DownloadTest, ARefusedDownloadWritesNothingAndIsNotReportedAgain) {
  HttpAnswer refused;
  refused.content_type = "application/octet-stream";
  refused.headers = {{"Content-Disposition", "attachment; filename=\"secret.bin\""}};
  refused.body = "secret";
  server.route("/refused", refused);
  auto reported = std::make_shared<Reported>();
  auto window = open_downloading_window(reported);
  ASSERT_TRUE(window);
  evaluate(window->web_view(), "location.href = '/refused'; 1");
  ASSERT_TRUE(pump_until([&] { return !reported->requested.empty(); }));
  pump_for(500ms);
  EXPECT_TRUE(reported->finished.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// WebKit itself calls such a download finished.
TEST_F(DownloadTest, ADownloadCutShortIsReportedAsFailedAndLeavesNoFile) {
  auto reported = std::make_shared<Reported>();
  auto window = open_downloading_window(reported);
  ASSERT_TRUE(window);
  evaluate(window->web_view(), "location.href = '/cut'; 1");
  ASSERT_TRUE(pump_until([&] { return !reported->finished.empty(); }));
  EXPECT_FALSE(reported->finished[0].success);
  EXPECT_EQ(reported->finished[0].url.href(), server.url("/cut"));
  EXPECT_FALSE(std::filesystem::exists(folder / "saved-report.pdf"));
}

TEST_F(DownloadTest, AResponseThePageCannotShowBecomesADownload) {
  HttpAnswer binary;
  binary.content_type = "application/x-orvel-unknown";
  binary.body = "bytes";
  server.route("/unknown.bin", binary);
  auto reported = std::make_shared<Reported>();
  auto window = open_downloading_window(reported);
  ASSERT_TRUE(window);
  evaluate(window->web_view(), "location.href = '/unknown.bin'; 1");
  ASSERT_TRUE(pump_until([&] { return !reported->finished.empty(); }));
  EXPECT_TRUE(reported->finished[0].success);
  EXPECT_EQ(read_file(folder / "saved-unknown.bin"), "bytes");
}

}  // namespace
}  // namespace orvel::testing
