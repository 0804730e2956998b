// WebKit's navigation, new-window and load signals, mapped onto a window's handlers.
#include <gmock/gmock.h>

#include "gtk_fixture.h"
#include "local_http_server.h"

namespace orvel::testing {
namespace {

using ::testing::Contains;
using platform::FirstUrl;
using platform::PageLoadPhase;
using platform::WindowSpec;

// Shared through a shared_ptr between the test and the handler lambdas. It records every URL each
// handler is asked about, as href strings, in the order they arrive.
struct Seen {
  std::vector<std::string> navigations;
  std::vector<std::pair<PageLoadPhase, std::string>> loads;
  std::vector<std::string> new_windows;
};

class NavigationTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    // The link on /page opens /popup in a new window, and /framed embeds /frame. No route answers
    // /refused, because that new window is refused before any fetch.
    server.route("/page", html_page("<!doctype html><title>page</title><a id=out href='/popup' target=_blank>out</a>"));
    server.route("/second", html_page("<!doctype html><title>second</title>"));
    server.route("/blocked", html_page("<!doctype html><title>blocked</title>"));
    server.route("/framed", html_page("<!doctype html><iframe src='/frame'></iframe>"));
    server.route("/frame", html_page("<!doctype html><p>frame</p>"));
    server.route("/popup", html_page("<!doctype html><title>popup</title>"));
  }

  // A window whose handlers record what they are asked; navigations to
  // "/blocked" and new windows for "/refused" are refused.
  WindowSpec recording_spec(std::string label, std::string path, std::shared_ptr<Seen> seen) {
    WindowSpec spec;
    spec.label = std::move(label);
    spec.first_url = FirstUrl{FirstUrl::Kind::External, server.url(path)};
    spec.inner_size = {900, 700};
    // Returning false refuses the navigation; only the path /blocked is refused.
    spec.on_navigation = [seen](const url::Url& target) {
      seen->navigations.push_back(target.href());
      return target.path() != "/blocked";
    };
    spec.on_page_load = [seen](platform::Window&, PageLoadPhase phase, const url::Url& page) {
      seen->loads.emplace_back(phase, page.href());
    };
    spec.on_new_window = [this, seen](const url::Url& target, platform::NewWindowRequest request)
        -> std::shared_ptr<platform::Window> {
      seen->new_windows.push_back(target.href());
      // Null refuses the new window. A request without an opener configuration is refused too,
      // because the popup is built from that configuration.
      if (target.path() == "/refused" || !request.opener_configuration) return nullptr;
      WindowSpec popup;
      // The label counts every request so far, refused ones included: a second request after one
      // refusal gives "popup-2".
      popup.label = "popup-" + std::to_string(seen->new_windows.size());
      popup.first_url = FirstUrl{FirstUrl::Kind::External, "about:blank"};
      popup.inner_size = {700, 500};
      // The minimum of 640x480 stays below the 700x500 default, so the default size is never
      // clamped.
      popup.min_inner_size = platform::LogicalSize{640, 480};
      // The opener's configuration moves into the popup, which ties the popup's view to the
      // opener's; the test checks this through window.opener.
      popup.configuration = std::move(request.opener_configuration);
      popup.on_navigation = [seen](const url::Url& t) {
        seen->navigations.push_back("popup " + t.href());
        return true;
      };
      auto built = app().build_window(std::move(popup));
      // A build that fails also returns null, which refuses the window.
      return built ? *built : nullptr;
    };
    return spec;
  }

  LocalHttpServer server;
};

TEST_F(NavigationTest, EveryNavigationAsksTheHandlerAndARefusalKeepsThePage) {
  auto seen = std::make_shared<Seen>();
  auto window = open(recording_spec("navigating", "/page", seen));
  ASSERT_TRUE(window);
  // The first load also passes through the navigation handler and reports both load phases.
  EXPECT_THAT(seen->navigations, Contains(server.url("/page")));
  EXPECT_THAT(seen->loads, Contains(std::pair{PageLoadPhase::Started, server.url("/page")}));
  EXPECT_THAT(seen->loads, Contains(std::pair{PageLoadPhase::Finished, server.url("/page")}));

  evaluate(window->web_view(), "location.href = '/blocked'; 1");
  // The test waits until the handler has been asked about /blocked, then runs the loop a little
  // longer so that a wrongly allowed load has time to show.
  ASSERT_TRUE(pump_until([&] { return !seen->navigations.empty() && seen->navigations.back() == server.url("/blocked"); }));
  pump_for(200ms);
  EXPECT_EQ(window->current_url()->href(), server.url("/page"));
  // A refused navigation never reaches the server.
  for (auto& request : server.requests()) EXPECT_NE(request.target, "/blocked");

  evaluate(window->web_view(), "location.href = '/second'; 1");
  // loads is not empty here, because the first page's loads were already recorded.
  ASSERT_TRUE(pump_until([&] { return seen->loads.back() == std::pair{PageLoadPhase::Finished, server.url("/second")}; }));
  EXPECT_EQ(window->current_url()->href(), server.url("/second"));
}

TEST_F(NavigationTest, FrameNavigationsAskTheHandlerToo) {
  auto seen = std::make_shared<Seen>();
  auto window = open(recording_spec("framing", "/framed", seen));
  ASSERT_TRUE(window);
  // The iframe's own load of /frame is asked about in the same list as top-level navigations.
  ASSERT_TRUE(pump_until([&] {
    return std::find(seen->navigations.begin(), seen->navigations.end(), server.url("/frame")) !=
           seen->navigations.end();
  }));
}

TEST_F(NavigationTest, WindowOpenBecomesAPopupMadeFromTheOpenersView) {
  auto seen = std::make_shared<Seen>();
  auto window = open(recording_spec("opener", "/page", seen));
  ASSERT_TRUE(window);
  // The feature string asks for an 800x600 window at 100,50; the next steps check these values on
  // the popup.
  evaluate(window->web_view(), "window.open('/popup', '_blank', 'width=800,height=600,left=100,top=50'); 1");
  ASSERT_TRUE(pump_until([&] { return app().find_window("popup-1") != nullptr; }));
  // Exactly one new-window request, for the resolved /popup URL.
  EXPECT_EQ(seen->new_windows, std::vector<std::string>{server.url("/popup")});
  auto popup = as_gtk(app().find_window("popup-1"));
  // WebKit loads the requested page into the popup, through the popup's own handler.
  ASSERT_TRUE(pump_until([&] { return popup->current_url() && popup->current_url()->href() == server.url("/popup"); }));
  EXPECT_THAT(seen->navigations, Contains("popup " + server.url("/popup")));
  // The page's size and position are applied once WebKit reports them.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popup->gtk_window())); }));
  // The size is polled because it arrives after the window is mapped.
  ASSERT_TRUE(pump_until([&] { return popup->inner_size()->width == 800 && popup->inner_size()->height == 600; }))
      << popup->inner_size()->width << "x" << popup->inner_size()->height;
  EXPECT_EQ(*popup->outer_position(), (platform::PhysicalPosition{100, 50}));
  // Made from the opener's view: the two pages know each other.
  EXPECT_EQ(evaluate(popup->web_view(), "String(window.opener !== null)"), "true");

  // A page may close the window it opened.
  evaluate(window->web_view(), "window.open('', 'unused'); 1");
  // The popup closes itself, and the window disappears from the application.
  evaluate(popup->web_view(), "window.close(); 1");
  EXPECT_TRUE(pump_until([&] { return app().find_window("popup-1") == nullptr; }));
}

TEST_F(NavigationTest, APopupWithoutGeometryKeepsItsRecipeSize) {
  auto seen = std::make_shared<Seen>();
  auto window = open(recording_spec("opener", "/page", seen));
  ASSERT_TRUE(window);
  // A link with a new-window target reaches the same handler.
  evaluate(window->web_view(), "document.getElementById('out').click(); 1");
  ASSERT_TRUE(pump_until([&] { return app().find_window("popup-1") != nullptr; }));
  auto popup = as_gtk(app().find_window("popup-1"));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popup->gtk_window())); }));
  // A link carries no geometry, so the popup keeps the 700x500 inner size from its spec.
  ASSERT_TRUE(pump_until([&] { return popup->inner_size()->width == 700 && popup->inner_size()->height == 500; }))
      << popup->inner_size()->width << "x" << popup->inner_size()->height;
}

TEST_F(NavigationTest, ARefusedNewWindowGivesThePageNone) {
  auto seen = std::make_shared<Seen>();
  auto window = open(recording_spec("refusing", "/page", seen));
  ASSERT_TRUE(window);
  // A refused window reaches the page as a null result from window.open.
  EXPECT_EQ(evaluate(window->web_view(), "String(window.open('/refused'))"), "null");
  EXPECT_EQ(seen->new_windows, std::vector<std::string>{server.url("/refused")});
  // Only the opener exists, so a refusal builds no window.
  EXPECT_EQ(app().windows().size(), 1u);
}

}  // namespace
}  // namespace orvel::testing
