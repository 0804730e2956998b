// Portal popups built by the shell's own recipes on the real window layer,
// against a portal served on the loopback: every way a page opens one loads
// the requested page, and the opener carries on.
#include <gmock/gmock.h>
#include <unistd.h>

#include "gtk_fixture.h"
#include "local_http_server.h"
#include "menu/menu_actions.h"
#include "portal_shell.h"
#include "windows/portal_window.h"

namespace orvel::testing {
namespace {

using ::testing::HasSubstr;
using platform::FirstUrl;

// Script that yields the text of the element with id "content", or '' when the page has none. Each
// served page puts its own line there, so comparing this value tells which page a view is showing.
constexpr const char* kContent =
    "(function(){var e=document.getElementById('content');return e?e.textContent:'';})()";

class PortalPopupTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    // The link is drawn as a 320x90 block so that click() has a large target whose centre it can
    // aim at.
    HttpAnswer portal = html_page(
        "<!doctype html><title>portal</title><p id=content>portal page</p>"
        "<a id=link href='/popup/link' target=_blank style='display:block;width:320px;height:90px'>open</a>");
    // Scoped to the popups' pages, so that other tests' requests to this host do not carry it.
    portal.headers = {{"Set-Cookie", sign_in + "; Path=/popup/; Max-Age=3600; HttpOnly"}};
    server.route("/portal", portal);
    // Each popup page's content reads "popup " plus its name. The test rebuilds that text as
    // "popup " + c.path.substr(7), because "/popup/" is 7 characters: "/popup/sized" gives "popup
    // sized".
    for (const char* name : {"link", "sized", "noopener"}) {
      server.route(std::string("/popup/") + name,
                   html_page("<!doctype html><title>popup</title><p id=content>popup " + std::string(name) + "</p>"));
    }
    server.route("/second", html_page("<!doctype html><p id=content>second page</p>"));
    // The flavour takes its start URL and its only allowed origin from this server, so the popups'
    // pages share the portal's origin.
    shell = portal_shell(server, "/portal");
  }

  std::shared_ptr<platform::gtk::GtkWebWindow> open_main() {
    auto page = url::Url::parse(server.url("/portal")).value();
    // Opens the main window through the shell's own portal-window recipe, labelled "main" and
    // starting at /portal as an external URL. value() assumes that the server's URL always parses.
    return open(windows::build_portal_window(app(), shell, "main", FirstUrl::external(page), 1000, 700, 640, 480));
  }

  // Returns the first recorded request whose target matches exactly, or nullopt if that page was
  // never fetched.
  std::optional<HttpRequest> request_for(const std::string& target) {
    for (auto& request : server.requests()) {
      if (request.target == target) return request;
    }
    return std::nullopt;
  }

  // Counts the requests from index `from` onward whose method matches and whose target starts with
  // the prefix (rfind at 0 is a prefix test). Passing the request count taken before an action
  // counts only what that action sent.
  std::size_t count_of(const std::string& method, const std::string& target_prefix, std::size_t from = 0) {
    auto requests = server.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(from), requests.end(),
                                                  [&](const HttpRequest& r) {
                                                    return r.method == method && r.target.rfind(target_prefix, 0) == 0;
                                                  }));
  }

  // A real pointer click (XTEST) in the middle of the element `id`.
  void click(platform::gtk::GtkWebWindow& window, const std::string& id) {
    // Returns the element's centre in viewport CSS pixels as "x y", rounded so that sscanf can
    // read two ints.
    auto centre = evaluate(window.web_view(), "(function(){var r=document.getElementById('" + id +
                                                  "').getBoundingClientRect();"
                                                  "return Math.round(r.left+r.width/2)+' '+Math.round(r.top+r.height/2);})()");
    ASSERT_TRUE(centre);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(centre->c_str(), "%d %d", &x, &y), 2);
    int in_window_x = 0, in_window_y = 0;
    // The point is moved from web-view to toplevel coordinates, and the window's screen origin is
    // added next, because xdotool places the pointer in screen coordinates.
    ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(window.web_view()), GTK_WIDGET(window.gtk_window()), x, y,
                                                 &in_window_x, &in_window_y));
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window.gtk_window())), &origin_x, &origin_y);
    // --sync makes xdotool wait until the pointer has arrived before it clicks.
    ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", std::to_string(origin_x + in_window_x),
                                   std::to_string(origin_y + in_window_y), "click", "1"}));
  }

  // Counts in `process_ends` every end of the page process behind `view`.
  void watch_process(WebKitWebView* view) {
    // The handler is a captureless lambda turned into a plain function pointer by the unary +. The
    // counter's address comes through as user data.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer count) {
                       ++*static_cast<int*>(count);
                     }),
                     &process_ends);
  }
  // Every case checks that this is still 0, so no step can pass only because a crashed page
  // process was restarted.
  int process_ends = 0;

  LocalHttpServer server;
  std::shared_ptr<Shell> shell;
  // The process id in the value tells this run's sign-in apart from any cookie left over from
  // another run.
  const std::string sign_in = "portal_session=signed-in-" + std::to_string(::getpid());
};

TEST_F(PortalPopupTest, EveryWayOfOpeningAPopupLoadsItsPageAndTheOpenerCarriesOn) {
  auto main = open_main();
  ASSERT_TRUE(main);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main->gtk_window())); }));
  watch_process(main->web_view());

  // Each case has its description, the path the popup must fetch, the script that opens it (null
  // for a real click) and whether the popup should see window.opener.
  struct Case {
    const char* how;
    std::string path;
    const char* script;  // none: a real click on the link
    bool has_opener;
  } cases[] = {
      // WebKit gives every link with a new-window target no opener.
      {"a click on a target=_blank link", "/popup/link", nullptr, false},
      {"window.open with a size", "/popup/sized", "window.open('/popup/sized', '_blank', 'width=800,height=600'); 1",
       true},
      {"window.open with noopener", "/popup/noopener", "window.open('/popup/noopener', '_blank', 'noopener'); 1",
       false},
  };
  // The n-th case expects its popup to be labelled "portal-n", so the cases depend on running in
  // this order.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string label = "portal-" + std::to_string(++number);
    // Each script ends in "; 1" so that its value is a plain number and not the opened window.
    if (c.script) {
      evaluate(main->web_view(), c.script);
    } else {
      click(*main, "link");
    }
    ASSERT_TRUE(pump_until([&] { return app().find_window(label) != nullptr; })) << "no popup";
    auto popup = as_gtk(app().find_window(label));
    watch_process(popup->web_view());

    // The popup fetched its page, with the sign-in of the main window, and shows it.
    ASSERT_TRUE(pump_until([&] { return evaluate(popup->web_view(), kContent) == "popup " + c.path.substr(7); }))
        << "the popup shows no page";
    // /portal set the cookie with Path=/popup/, so finding it here shows that the popup uses the
    // same cookie store as the main window.
    auto fetched = request_for(c.path);
    ASSERT_TRUE(fetched);
    EXPECT_THAT(fetched->headers["cookie"], HasSubstr(sign_in));
    EXPECT_EQ(popup->current_url()->href(), server.url(c.path));
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popup->gtk_window())); }));
    // The title is the flavour's product name, not the page's own <title> "popup".
    EXPECT_STREQ(gtk_window_get_title(popup->gtk_window()), "Orvel Doctor");
    EXPECT_EQ(evaluate(popup->web_view(), "String(window.opener !== null)"), c.has_opener ? "true" : "false");

    // The opener still runs script, navigates and reloads through the probe.
    EXPECT_EQ(evaluate(main->web_view(), kContent), "portal page");
    // Navigating away and back afterwards shows that the opener still loads pages while a popup is
    // open.
    evaluate(main->web_view(), "location.href = '/second'; 1");
    ASSERT_TRUE(pump_until([&] { return evaluate(main->web_view(), kContent) == "second page"; }));
    // menu::reload is given no window, so the main window is focused first to make it the one the
    // test expects to be reloaded.
    ASSERT_TRUE(main->set_focus());
    ASSERT_TRUE(pump_until([&] { return *main->is_focused(); }));
    // A real reload builds a new document, so this marker reading "undefined" afterwards shows
    // that the page was replaced.
    evaluate(main->web_view(), "document.body.dataset.before = 'reload'; 1");
    std::size_t before = server.requests().size();
    menu::reload(app(), *shell);
    ASSERT_TRUE(pump_until([&] { return count_of("GET", "/second", before) == 1; })) << "Reload sent nothing";
    // Along with the page, the reload sends exactly one HEAD for the manifest with a desktop-check
    // query.
    EXPECT_EQ(count_of("HEAD", "/manifest.webmanifest?desktop-check=", before), 1u);
    ASSERT_TRUE(pump_until([&] {
      return !webkit_web_view_is_loading(main->web_view()) &&
             evaluate(main->web_view(), "String(document.body.dataset.before)") == "undefined";
    }));
    // Going back to /portal makes every case start from the same page.
    evaluate(main->web_view(), "location.href = '/portal'; 1");
    ASSERT_TRUE(pump_until([&] { return evaluate(main->web_view(), kContent) == "portal page"; }));

    // Nothing got there by coming back from a dead page process.
    EXPECT_EQ(process_ends, 0);
    // The popup is closed, and the test waits until the app no longer finds its label, before the
    // next case opens another one.
    ASSERT_TRUE(popup->close());
    ASSERT_TRUE(pump_until([&] { return app().find_window(label) == nullptr; }));
  }
}

}  // namespace
}  // namespace orvel::testing
