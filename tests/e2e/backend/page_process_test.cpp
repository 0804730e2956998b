// Windows whose page process is killed: the window layer reports it and can
// bring the page back, and the shell's portal windows do so by themselves.
#include <gmock/gmock.h>

#include <csignal>

#include "gtk_fixture.h"
#include "local_http_server.h"
#include "portal_shell.h"
#include "windows/portal_window.h"

namespace orvel::testing {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;
using platform::FirstUrl;

// Returns the text of #content, or '' when that element is missing, so evaluating it before the
// page is ready gives "".
constexpr const char* kContent =
    "(function(){var e=document.getElementById('content');return e?e.textContent:'';})()";

// SIGKILL to every page process of the test (only the window under test has one).
void kill_page_processes() {
  auto processes = web_page_processes();
  ASSERT_FALSE(processes.empty()) << "no page process to kill";
  for (int pid : processes) ::kill(pid, SIGKILL);
}

class PageProcessTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    // The server is held in a unique_ptr so that a test can destroy it to make the portal stop
    // answering.
    server = std::make_unique<LocalHttpServer>();
    server->route("/portal", html_page("<!doctype html><title>portal</title><p id=content>portal page</p>"));
    // An empty page that answers the HEAD probes sent to the manifest.
    server->route("/manifest.webmanifest", html_page(""));
  }

  std::shared_ptr<platform::gtk::GtkWebWindow> open_portal_window(const std::string& path) {
    // The shell is kept in the fixture so it stays alive as long as the window built from it.
    shell = portal_shell(*server, "/portal");
    auto page = url::Url::parse(server->url(path)).value();
    return open(windows::build_portal_window(app(), shell, "main", FirstUrl::external(page), 1000, 700, 640, 480));
  }

  std::size_t count_of(const std::string& method, const std::string& target_prefix, std::size_t from) {
    auto requests = server->requests();
    return static_cast<std::size_t>(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(from), requests.end(),
                                                  [&](const HttpRequest& r) {
                                                    // rfind(prefix, 0) == 0 is a prefix test, so
                                                    // "/portal?id=7" counts under "/portal".
                                                    return r.method == method && r.target.rfind(target_prefix, 0) == 0;
                                                  }));
  }

  std::string address(platform::Window& window) {
    auto current = window.current_url();
    // "(none)" stands for a window with no current URL.
    return current ? current->href() : "(none)";
  }

  std::unique_ptr<LocalHttpServer> server;
  std::shared_ptr<Shell> shell;
};

TEST_F(PageProcessTest, TheWindowLayerReportsAnUnexpectedEndAndReloadBringsThePageBack) {
  auto reports = std::make_shared<int>(0);
  platform::WindowSpec spec;
  spec.label = "plain";
  spec.first_url = FirstUrl{FirstUrl::Kind::External, server->url("/portal")};
  spec.on_page_process_ended = [reports](platform::Window&) { ++*reports; };
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);

  // An end the program asked for is not reported.
  webkit_web_view_terminate_web_process(window->web_view());
  // The termination was requested through WebKit, so no report is expected even after 500 ms.
  pump_for(500ms);
  EXPECT_EQ(*reports, 0);
  ASSERT_TRUE(window->reload());
  ASSERT_TRUE(pump_until([&] { return evaluate(window->web_view(), kContent) == "portal page"; }));

  // A marker on the body shows later whether the page is a fresh document; after a reload it reads
  // "undefined".
  evaluate(window->web_view(), "document.body.dataset.before = 'kill'; 1");
  kill_page_processes();
  ASSERT_TRUE(pump_until([&] { return *reports == 1; }));
  // The dead page still names its address, and runs nothing.
  EXPECT_EQ(address(*window), server->url("/portal"));
  // While the page process is dead, scripts fail to run.
  EXPECT_FALSE(window->eval_script("1"));
  ASSERT_TRUE(window->reload());
  ASSERT_TRUE(pump_until([&] { return evaluate(window->web_view(), kContent) == "portal page"; }));
  EXPECT_EQ(evaluate(window->web_view(), "String(document.body.dataset.before)"), "undefined");
  EXPECT_TRUE(window->eval_script("1"));
  // A reload brings the page back without adding a report.
  EXPECT_EQ(*reports, 1);
}

TEST_F(PageProcessTest, AKilledPortalPageComesBackByItselfAndASecondKillSoonAfterHoldsTheCard) {
  auto main = open_portal_window("/portal");
  ASSERT_TRUE(main);
  evaluate(main->web_view(), "document.body.dataset.before = 'kill'; 1");
  auto loads = std::make_shared<int>(0);
  // Counts load starts on the web view; loads stays alive for the whole test because the test
  // holds it.
  g_signal_connect(main->web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer n) {
                     if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(n);
                   }),
                   loads.get());

  // Through Reload's probe back to the page it showed: a fresh copy of it.
  std::size_t before = server->requests().size();
  kill_page_processes();
  // The recovery sends one probe, a HEAD with a desktop-check query, and then fetches /portal
  // again once.
  ASSERT_TRUE(pump_until([&] { return count_of("GET", "/portal", before) == 1; })) << "the page was not fetched again";
  EXPECT_EQ(count_of("HEAD", "/manifest.webmanifest?desktop-check=", before), 1u);
  ASSERT_TRUE(pump_until([&] { return evaluate(main->web_view(), kContent) == "portal page"; }));
  EXPECT_EQ(evaluate(main->web_view(), "String(document.body.dataset.before)"), "undefined");
  EXPECT_EQ(address(*main), server->url("/portal"));

  // Killed again soon after: the card that waits for the user, and nothing more.
  before = server->requests().size();
  // The second kill comes soon after the first recovery, and leads to the held card instead of a
  // new load.
  kill_page_processes();
  ASSERT_TRUE(pump_until([&] { return address(*main).ends_with("&mode=held"); })) << address(*main);
  EXPECT_THAT(address(*main), StartsWith("orvel://localhost/index.html?portal="));
  // The card's address carries the page path percent-encoded: "/portal" becomes %2Fportal.
  EXPECT_THAT(address(*main), ::testing::HasSubstr("&path=%2Fportal&"));
  ASSERT_TRUE(pump_until([&] {
    auto state = evaluate(main->web_view(), "document.body.getAttribute('data-state')");
    // The test waits until loading has stopped and the card's data-state has moved past "start".
    return !webkit_web_view_is_loading(main->web_view()) && state && *state != "start";
  }));
  int loads_with_card = *loads;
  // For six seconds, there must be no new load start and no new request to the server.
  pump_for(6s);
  EXPECT_EQ(*loads, loads_with_card) << "the window kept loading";
  EXPECT_EQ(server->requests().size(), before) << "the portal was asked again";
  EXPECT_THAT(address(*main), EndsWith("&mode=held"));
  EXPECT_EQ(evaluate(main->web_view(), "String(document.getElementById('card').hidden)"), "false");
}

TEST_F(PageProcessTest, AKilledPortalPageWhileThePortalDoesNotAnswerLeadsToTheOfflineCard) {
  auto main = open_portal_window("/portal?id=7");
  ASSERT_TRUE(main);
  // Destroying the server means the portal no longer answers, so the killed page cannot be probed
  // successfully.
  server.reset();
  kill_page_processes();
  ASSERT_TRUE(pump_until([&] { return address(*main).ends_with("&mode=offline"); })) << address(*main);
  // The full path with its query is encoded: "/portal?id=7" becomes %2Fportal%3Fid%3D7.
  EXPECT_THAT(address(*main), ::testing::HasSubstr("&path=%2Fportal%3Fid%3D7&"));
}

}  // namespace
}  // namespace orvel::testing
