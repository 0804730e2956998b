// WebKit's downloads, reported to the download handler of the window that started them.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/shell.h"
#include "downloads/download_folder.h"
#include "downloads/download_handler.h"
#include "gtk_fixture.h"
#include "local_http_server.h"
#include "navigation/test_policy.h"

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

// A button's label as shown, its mnemonic marks taken out.
std::string without_mnemonic(const char* label) {
  std::string shown;
  for (const char* c = label ? label : ""; *c; ++c) {
    if (*c == '_') ++c;
    if (!*c) break;
    shown += *c;
  }
  return shown;
}

// The body as a gzip stream of stored blocks: a coded body longer than the file
// it carries, as for any file that is compressed already.
std::string gzip_stored(const std::string& file) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 0);
  std::string coded(file.size() + 4096, '\0');
  gsize read = 0, written = 0;
  GConverterResult result = g_converter_convert(G_CONVERTER(compressor), file.data(), file.size(), coded.data(),
                                                coded.size(), G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(compressor);
  if (result != G_CONVERTER_FINISHED) ADD_FAILURE() << "gzip did not finish";
  coded.resize(written);
  return coded;
}

GtkWindow* result_dialog() {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) found = GTK_WINDOW(t->data);
  }
  g_list_free(toplevels);
  return found;
}

// The shell's own download handler on real downloads from an allowed origin:
// the names the files get in the user's download folder.
class ShellDownloadTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    server.route("/page", html_page("<!doctype html><p>portal</p>"));
    shell_for(server);
    folder = downloads::download_folder(backend());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    GtkWindowTest::TearDown();
    std::filesystem::remove_all(folder);
  }

  // The shell of a portal at `site`.
  void shell_for(const LocalHttpServer& site) {
    auto flavour = test_flavour();
    flavour.allowedOrigins = {site.origin()};
    auto policy = navigation::build_navigation_policy(flavour, test_catalogue());
    ASSERT_TRUE(policy.ok()) << policy.error();
    shell = std::make_shared<Shell>(flavour, test_catalogue(), std::move(policy).value(), site.origin(), "/", "1.0.0");
  }

  // Serves `body` at `path` as an attachment with the given Content-Disposition.
  void attachment(const std::string& path, const std::string& disposition, const std::string& body) {
    HttpAnswer answer;
    answer.content_type = "application/octet-stream";
    answer.headers = {{"Content-Disposition", disposition}};
    answer.body = body;
    server.route(path, answer);
  }

  // What the user is shown when a download has ended.
  struct Outcome {
    std::filesystem::path chosen;  // the file the shell reserved for it
    std::string title;
    std::string message;
    GtkMessageType level = GTK_MESSAGE_OTHER;
    std::vector<std::string> buttons;
  };

  // Downloads `path` in a portal window and returns the file the shell chose
  // once WebKit has reported the download finished; a download that failed is
  // a test failure.
  std::optional<std::filesystem::path> download(const std::string& path) {
    auto outcome = download_outcome(path);
    if (!outcome) return std::nullopt;
    EXPECT_EQ(outcome->title, "Download complete") << path;
    return outcome->chosen;
  }

  // Downloads `path` in a portal window and reads the result sheet before it
  // is dismissed.
  std::optional<Outcome> download_outcome(const std::string& path) { return download_outcome(server, path); }
  std::optional<Outcome> download_outcome(const LocalHttpServer& site, const std::string& path) {
    auto ended = std::make_shared<std::optional<platform::DownloadFinished>>();
    auto chosen = std::make_shared<std::filesystem::path>();
    WindowSpec spec;
    spec.label = "portal-1";
    spec.first_url = FirstUrl{FirstUrl::Kind::External, site.url("/page")};
    spec.on_download = [ended, chosen, handler = downloads::make_download_handler(app(), shell)](
                           platform::Window& window, platform::DownloadEvent& event) {
      bool answer = handler(window, event);
      if (auto* requested = std::get_if<DownloadRequested>(&event)) *chosen = requested->destination;
      if (auto* finished = std::get_if<DownloadFinished>(&event)) *ended = *finished;
      return answer;
    };
    auto window = open(std::move(spec));
    if (!window) return std::nullopt;
    evaluate(window->web_view(), "location.href = '" + path + "'; 1");
    if (!pump_until([&] { return ended->has_value(); })) return std::nullopt;
    Outcome outcome;
    outcome.chosen = *chosen;
    // The result sheet holds the window until it is dismissed.
    EXPECT_TRUE(pump_until([] { return result_dialog() != nullptr; })) << "no result dialog for " << path;
    if (auto* dialog = result_dialog()) {
      outcome.title = gtk_window_get_title(dialog);
      gchar* message = nullptr;
      g_object_get(dialog, "secondary-text", &message, "message-type", &outcome.level, nullptr);
      outcome.message = message ? message : "";
      g_free(message);
      for (int response : {int(GTK_RESPONSE_OK), 1, 2}) {
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)) {
          outcome.buttons.push_back(without_mnemonic(gtk_button_get_label(GTK_BUTTON(button))));
        }
      }
      gtk_window_close(dialog);
    }
    (void)window->close();
    pump_until([&] { return backend().windows().empty(); });
    return outcome;
  }

  // The names of the entries in the download folder.
  std::vector<std::string> saved_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::shared_ptr<Shell> shell;
  std::filesystem::path folder;
  LocalHttpServer server;
};

// A name the server leaves empty, or that only steps out of the folder, is saved
// under the shell's fallback name, never under the folder's own name.
TEST_F(ShellDownloadTest, ANamelessDownloadIsSavedAsDownload) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "attachment"}, {"/empty", "attachment; filename=\"\""}, {"/up", "attachment; filename=\"..\""}};
  for (const auto& [path, disposition] : cases) {
    std::filesystem::remove_all(folder);
    attachment(path, disposition, "body of " + path);
    EXPECT_EQ(download(path), folder / "download") << path;
    EXPECT_EQ(read_file(folder / "download"), "body of " + path) << path;
    EXPECT_FALSE(std::filesystem::exists(folder / "Downloads")) << path;
  }
}

// A link in the folder holds its name even when it leads nowhere: the file goes
// to the next free name and the link is left as it was.
TEST_F(ShellDownloadTest, ADanglingLinkKeepsItsNameAndStaysIntact) {
  auto missing = folder.parent_path() / "moved-away.pdf";
  std::filesystem::create_symlink(missing, folder / "report.pdf");
  attachment("/report", "attachment; filename=\"report.pdf\"", "report body");
  EXPECT_EQ(download("/report"), folder / "report (1).pdf");
  EXPECT_EQ(read_file(folder / "report (1).pdf"), "report body");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "report.pdf"));
  EXPECT_EQ(std::filesystem::read_symlink(folder / "report.pdf"), missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// 90 Bengali characters are 270 bytes, more than a file name may hold; the
// name is cut between characters, keeps its extension and leaves room for a
// number and for WebKit's partial file ("<name>.wkdownload"): the file is
// saved, also a second time under a numbered name.
TEST_F(ShellDownloadTest, ALongBengaliNameIsSavedCutToFit) {
  std::string name, encoded;
  for (int i = 0; i < 90; ++i) {
    name += "\u09aa";
    encoded += "%E0%A6%AA";
  }
  attachment("/long", "attachment; filename*=UTF-8''" + encoded + ".pdf", "long body");
  std::string expected = name.substr(0, 75 * 3) + ".pdf";
  EXPECT_EQ(download("/long"), folder / expected);
  EXPECT_EQ(read_file(folder / expected), "long body");
  std::string numbered = name.substr(0, 75 * 3) + " (1).pdf";
  EXPECT_EQ(download("/long"), folder / numbered);
  EXPECT_EQ(read_file(folder / numbered), "long body");
}

// A body whose every byte tells its place, so that a file cut or stitched wrong shows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

HttpAnswer report_attachment(std::string body) {
  HttpAnswer answer;
  answer.content_type = "application/octet-stream";
  answer.headers = {{"Content-Disposition", "attachment; filename=\"report.pdf\""}};
  answer.body = std::move(body);
  return answer;
}

// However the server tells where the body ends, a whole body is saved and
// reported saved: one that only the closing connection ends is whole when it
// closes, and a gzip-coded one counts whole when its decoded file is, even when
// that file is shorter than the coded length announced (a file compressed
// already grows a little in gzip).
TEST_F(ShellDownloadTest, AWholeDownloadIsReportedSavedHoweverItsEndIsTold) {
  const std::string file = numbered_bytes(60000);
  struct Case {
    std::string name;
    HttpAnswer answer;
  };
  std::vector<Case> cases{{"content-length", report_attachment(file)},
                          {"chunked", report_attachment(file)},
                          {"connection-close", report_attachment(file)},
                          {"gzip-coded", report_attachment(gzip_stored(file))}};
  cases[1].answer.framing = HttpAnswer::Framing::Chunked;
  cases[2].answer.framing = HttpAnswer::Framing::ConnectionClose;
  cases[3].answer.headers.emplace_back("Content-Encoding", "gzip");
  ASSERT_GT(cases[3].answer.body.size(), file.size());
  for (const auto& [name, answer] : cases) {
    std::filesystem::remove_all(folder);
    server.route("/" + name, answer);
    auto outcome = download_outcome("/" + name);
    ASSERT_TRUE(outcome) << name;
    EXPECT_EQ(outcome->title, "Download complete") << name;
    EXPECT_EQ(outcome->message,
              "\u201Creport.pdf\u201D was saved to your Downloads folder.\n\n"
              "ফাইলটি আপনার ডাউনলোড ফোল্ডারে সংরক্ষণ করা হয়েছে।")
        << name;
    EXPECT_EQ(outcome->level, GTK_MESSAGE_INFO) << name;
    EXPECT_THAT(outcome->buttons, ::testing::ElementsAre("OK", "Show in Finder")) << name;
    EXPECT_EQ(outcome->chosen, folder / "report.pdf") << name;
    EXPECT_THAT(saved_names(), ::testing::ElementsAre("report.pdf")) << name;
    auto saved = read_file(folder / "report.pdf");
    EXPECT_TRUE(saved == file) << name << ": saved " << saved.size() << " of " << file.size() << " bytes";
  }
}

// A connection that closes before the end its response promised is a download
// that did not finish, over plain HTTP and over TLS alike: the user is told so,
// and neither the part that arrived nor WebKit's partial file is left in the
// folder. (A chunked body cut between two chunks is not among these: WebKit
// reports it exactly as a whole body.)
TEST_F(ShellDownloadTest, ADownloadCutOffIsReportedNotFinishedAndLeavesNoFile) {
  LocalHttpServer tls_portal{"doctor.orvel.health"};
  HttpsThrough https{tls_portal};
  tls_portal.route("/page", html_page("<!doctype html><p>portal</p>"));
  struct Case {
    std::string name;
    HttpAnswer::Framing framing;
  };
  const std::vector<Case> cases{
      {"content-length", HttpAnswer::Framing::ContentLength},
      {"chunked", HttpAnswer::Framing::Chunked},
  };
  for (LocalHttpServer* site : {&server, &tls_portal}) {
    shell_for(*site);
    for (const auto& [framing_name, framing] : cases) {
      const std::string name = site->origin() + " " + framing_name;
      std::filesystem::remove_all(folder);
      auto answer = report_attachment(numbered_bytes(60000));
      answer.framing = framing;
      answer.chunk_size = 8192;  // the cut falls inside the fourth chunk
      answer.cut_after = 30000;
      site->route("/" + framing_name, answer);
      auto outcome = download_outcome(*site, "/" + framing_name);
      ASSERT_TRUE(outcome) << name;
      EXPECT_EQ(outcome->title, "Download didn\u2019t finish") << name;
      EXPECT_EQ(outcome->message,
                "\u201Creport.pdf\u201D could not be saved. Please try again.\n\n"
                "ডাউনলোড সম্পূর্ণ হয়নি। অনুগ্রহ করে আবার চেষ্টা করুন।")
          << name;
      EXPECT_EQ(outcome->level, GTK_MESSAGE_WARNING) << name;
      EXPECT_THAT(outcome->buttons, ::testing::ElementsAre("OK")) << name;
      EXPECT_THAT(saved_names(), ::testing::IsEmpty()) << name;
    }
  }
}

}  // namespace
}  // namespace orvel::testing
