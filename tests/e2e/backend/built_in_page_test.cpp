// The built-in start and offline page in the shell's own main window, against a
// portal at a real portal host name served over HTTPS on the loopback: pages
// cannot steer it, and while it opens the portal it keeps watching the portal.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>

#include "gtk_fixture.h"
#include "launcher/launcher.h"
#include "local_http_server.h"
#include "menu/menu_actions.h"
#include "portal_shell.h"
#include "windows/portal_window.h"

namespace orvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using platform::FirstUrl;
using Clock = std::chrono::steady_clock;

constexpr const char* kContent =
    "(function(){var e=document.getElementById('content');return e?e.textContent:'';})()";
constexpr const char* kState = "document.body.getAttribute('data-state')";
constexpr const char* kProbe = "/manifest.webmanifest?desktop-check=";

std::string internal_page(const std::string& query) { return "orvel://localhost/index.html?" + query; }

class BuiltInPageTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    portal.route("/portal", html_page("<!doctype html><title>portal</title><p id=content>portal page</p>"));
    portal.route("/manifest.webmanifest", html_page(""));
    opened_before = opener_runs();
  }

  std::shared_ptr<platform::gtk::GtkWebWindow> open_main(FirstUrl first_url) {
    return open(windows::build_portal_window(app(), shell, "main", std::move(first_url), 1000, 700, 640, 480));
  }

  std::shared_ptr<platform::gtk::GtkWebWindow> open_main_on(const std::string& path) {
    return open_main(FirstUrl::external(url::Url::parse(portal.url(path)).value()));
  }

  // URLs handed to the system's opener (a recording stand-in) by any test so far.
  static std::size_t opener_runs() { return GtkTestApp::get().system_opener().runs().size(); }

  std::size_t count_of(const std::string& method, const std::string& target_prefix, std::size_t from = 0) {
    auto requests = portal.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(from), requests.end(),
                                                  [&](const HttpRequest& r) {
                                                    return r.method == method && r.target.rfind(target_prefix, 0) == 0;
                                                  }));
  }

  static std::string address(platform::Window& window) {
    auto current = window.current_url();
    return current ? current->href() : "(none)";
  }

  LocalHttpServer portal{"doctor.orvel.health"};
  HttpsThrough https{portal};
  std::shared_ptr<Shell> shell = portal_shell(portal, "/portal");
  std::size_t opened_before = 0;
};

TEST_F(BuiltInPageTest, APageCannotSendTheWindowToTheBuiltInPageWithAQueryOfItsOwn) {
  // A local service the page would like the user's browser to reach.
  LocalHttpServer local;
  local.route("/", html_page("<!doctype html><p>local service</p>"));
  const std::string name = shell->selected_flavour.productName;
  const struct {
    const char* what;
    std::string url;
  } cases[] = {
      {"another portal host",
       internal_page(launcher::launcher_query("https://evil.orvel.health", name, "/", launcher::LauncherMode::Start))},
      {"another product name",
       internal_page(launcher::launcher_query(shell->portal_origin, "Evil Corp Portal", "/portal",
                                              launcher::LauncherMode::Start))},
      {"a local service for quality checks",
       internal_page(launcher::launcher_query(local.origin(), name, "/", launcher::LauncherMode::Start) + "&qa=1")},
  };

  auto main = open_main_on("/portal");
  ASSERT_TRUE(main);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    evaluate(main->web_view(), "document.body.dataset.stay = 'yes'; 1");
    std::size_t before = portal.requests().size();
    evaluate(main->web_view(), "location.href = '" + c.url + "'; 1");
    pump_for(2s);
    // Still the same portal page, never left.
    EXPECT_EQ(address(*main), portal.url("/portal"));
    EXPECT_EQ(evaluate(main->web_view(), "String(document.body.dataset.stay)"), "yes");
    EXPECT_EQ(count_of("HEAD", kProbe, before), 0u);
  }
  pump_for(500ms);
  EXPECT_EQ(opener_runs(), opened_before) << "a URL went to the system's opener";
  EXPECT_TRUE(local.requests().empty());
}

TEST_F(BuiltInPageTest, AFramedBuiltInPageDoesNothing) {
  LocalHttpServer local;
  const std::string name = shell->selected_flavour.productName;
  const std::string own = internal_page(
      launcher::launcher_query(shell->portal_origin, name, "/portal", launcher::LauncherMode::Start));
  const std::string foreign = internal_page(
      launcher::launcher_query(local.origin(), name, "/", launcher::LauncherMode::Start) + "&qa=1");
  portal.route("/framing", html_page("<!doctype html><title>framing</title><p id=content>framing page</p>"
                                     "<iframe src='" + own + "'></iframe><iframe src='" + foreign + "'></iframe>"));

  auto main = open_main_on("/framing");
  ASSERT_TRUE(main);
  pump_for(3s);
  // Neither frame's page probed or opened anything, and the window stays put.
  EXPECT_EQ(count_of("HEAD", kProbe), 0u);
  EXPECT_EQ(count_of("GET", "/portal"), 0u);
  EXPECT_EQ(opener_runs(), opened_before) << "a URL went to the system's opener";
  EXPECT_TRUE(local.requests().empty());
  EXPECT_EQ(address(*main), portal.url("/framing"));
  EXPECT_EQ(evaluate(main->web_view(), kContent), "framing page");
}

TEST_F(BuiltInPageTest, ReloadWithThePortalDownShowsTheOfflineCardAndComesBack) {
  auto main = open_main_on("/portal?id=7");
  ASSERT_TRUE(main);
  portal.set_reachable(false);
  menu::reload(app(), *shell);
  ASSERT_TRUE(pump_until([&] { return address(*main).ends_with("&mode=offline"); })) << address(*main);
  EXPECT_THAT(address(*main), HasSubstr("&path=%2Fportal%3Fid%3D7&"));
  ASSERT_TRUE(pump_until([&] {
    auto state = evaluate(main->web_view(), kState);
    return (state == "unreachable" || state == "offline") &&
           evaluate(main->web_view(), "String(document.getElementById('card').hidden)") == "false";
  })) << "no card";

  // The page tries again by itself and goes back to the page Reload was on.
  portal.set_reachable(true);
  ASSERT_TRUE(pump_until([&] { return evaluate(main->web_view(), kContent) == "portal page"; }, 20s))
      << address(*main);
  EXPECT_EQ(address(*main), portal.url("/portal?id=7"));
  EXPECT_EQ(opener_runs(), opened_before);
}

TEST_F(BuiltInPageTest, ReloadWhileTheNextPortalPageIsOnItsWayProbesAndReloads) {
  HttpAnswer hang;
  hang.never = true;
  portal.route("/slow", hang);
  auto main = open_main_on("/portal?id=7");
  ASSERT_TRUE(main);
  evaluate(main->web_view(), "document.body.dataset.before = 'reload'; 1");
  const std::size_t before = portal.requests().size();
  // The user follows a link whose page is slow to come, then presses Reload.
  evaluate(main->web_view(), "location.href = '/slow'; 1");
  ASSERT_TRUE(pump_until([&] { return count_of("GET", "/slow", before) == 1; })) << "the link was not followed";
  const std::size_t at_reload = portal.requests().size();
  menu::reload(app(), *shell);

  // The portal answers, so the window reloads its page and never shows the
  // offline card on the way (which would come back by itself a little later).
  std::vector<std::string> shown;
  ASSERT_TRUE(pump_until(
      [&] {
        if (auto now = address(*main); shown.empty() || shown.back() != now) shown.push_back(now);
        return count_of("GET", "/portal", at_reload) == 1;
      },
      15s))
      << "the page was not reloaded";
  ASSERT_TRUE(pump_until([&] {
    return evaluate(main->web_view(), kContent) == "portal page" &&
           evaluate(main->web_view(), "String(document.body.dataset.before)") == "undefined";
  })) << address(*main);
  for (const auto& page : shown) {
    EXPECT_THAT(page, Not(HasSubstr("orvel://"))) << "the window went to the built-in page";
  }
  EXPECT_EQ(address(*main), portal.url("/portal?id=7"));

  // The answer came to the portal page's own probe, sent in spite of the
  // pending navigation.
  const auto requests = portal.requests();
  const auto probe = std::find_if(requests.begin() + static_cast<std::ptrdiff_t>(at_reload), requests.end(),
                                  [](const HttpRequest& r) { return r.method == "HEAD"; });
  ASSERT_NE(probe, requests.end()) << "no probe reached the portal";
  EXPECT_THAT(probe->target, ::testing::StartsWith(kProbe));
  EXPECT_EQ(probe->headers.contains("referer") ? probe->headers.at("referer") : "", portal.url("/portal?id=7"));
  EXPECT_EQ(opener_runs(), opened_before);
}

// The main window as setup makes it, on the start page, for a portal that
// answers the probe but whose page never arrives.
class PortalPageOnItsWay : public BuiltInPageTest {
 protected:
  void SetUp() override {
    BuiltInPageTest::SetUp();
    HttpAnswer hang;
    hang.never = true;
    portal.route("/", hang);
    shell = portal_shell(portal, "/");
    main = open_main(FirstUrl::app(launcher::start_launcher_url(
        shell->portal_origin, shell->selected_flavour.productName, shell->start_path)));
    ASSERT_TRUE(main);
    ASSERT_TRUE(pump_until([&] { return count_of("GET", "/") > 0; })) << "the page did not open the portal";
    opened = Clock::now();
    at_open = portal.requests().size();
  }

  // The first card the page shows, and when, in seconds after it opened the portal.
  std::pair<std::string, double> first_card() {
    std::string state;
    EXPECT_TRUE(pump_until(
        [&] {
          state = evaluate(main->web_view(), kState).value_or("(none)");
          return state != "start" && state != "opening";
        },
        40s))
        << "no card within 40 s";
    return {state, std::chrono::duration<double>(Clock::now() - opened).count()};
  }

  std::shared_ptr<platform::gtk::GtkWebWindow> main;
  Clock::time_point opened;
  std::size_t at_open = 0;
};

TEST_F(PortalPageOnItsWay, TheWatchKeepsProbingAndShowsTheSlowCardAt25Seconds) {
  const auto [state, seconds] = first_card();
  EXPECT_EQ(state, "slow") << "after " << seconds << " s";
  EXPECT_GE(seconds, 24.0);
  EXPECT_EQ(evaluate(main->web_view(), "document.getElementById('title-en').textContent"),
            "Orvel is taking longer than usual");
  // Every 4 s a probe reached the portal while its page was on the way.
  EXPECT_GE(count_of("HEAD", kProbe, at_open), 5u);
}

TEST_F(PortalPageOnItsWay, APortalThatStopsAnsweringShowsTheCardAtTheNextProbe) {
  portal.set_reachable(false);
  const auto [state, seconds] = first_card();
  EXPECT_EQ(state, "unreachable") << "after " << seconds << " s";
  EXPECT_LT(seconds, 9.0);
  EXPECT_EQ(count_of("HEAD", kProbe, at_open), 0u);
}

}  // namespace
}  // namespace orvel::testing
