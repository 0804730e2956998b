// The internal asset scheme as WebKit sees it: the built-in page served with
// its headers, its policy enforced, and each window answered with its origin.
#include <gmock/gmock.h>

#include "gtk_fixture.h"
#include "launcher/launcher.h"
#include "local_http_server.h"

namespace orvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using platform::FirstUrl;
using platform::WindowSpec;

class AssetSchemeTest : public GtkWindowTest {
 protected:
  // A page of the scheme without a policy of its own, from which the tests fetch.
  std::shared_ptr<platform::gtk::GtkWebWindow> open_reader() {
    WindowSpec spec;
    spec.label = "reader";
    spec.first_url = FirstUrl::app("offline.css");
    return open(std::move(spec));
  }
  std::shared_ptr<platform::gtk::GtkWebWindow> open_start_page() {
    WindowSpec spec;
    spec.label = "start";
    // An origin the page refuses: it shows its card at once and sends no probe.
    spec.first_url = FirstUrl::app(launcher::start_launcher_url("https://portal.invalid", "Orvel Doctor", "/"));
    return open(std::move(spec));
  }
  // The named header of a same-window fetch, or "(none)".
  std::optional<std::string> fetched_header(platform::gtk::GtkWebWindow& window, const std::string& url,
                                            const std::string& header) {
    return evaluate_async(window.web_view(), "const r = await fetch('" + url + "'); return r.headers.get('" + header +
                                                 "') ?? '(none)';");
  }
};

TEST_F(AssetSchemeTest, StartPageRunsItsScriptUnderItsPolicy) {
  auto window = open_start_page();
  ASSERT_TRUE(window);
  // offline.js sets the title from the query: the script ran under the policy's digest.
  ASSERT_TRUE(pump_until([&] { return evaluate(window->web_view(), "document.title") == "Orvel Doctor"; }));
  EXPECT_EQ(evaluate(window->web_view(), "document.body.dataset.state"), "unreachable");

  auto reader = open_reader();
  ASSERT_TRUE(reader);
  auto policy = fetched_header(*reader, "/index.html", "content-security-policy");
  ASSERT_TRUE(policy);
  EXPECT_THAT(*policy, HasSubstr("default-src 'none'"));
  EXPECT_THAT(*policy, HasSubstr("script-src 'self' 'sha256-"));

  // A script the page did not ship is refused.
  EXPECT_EQ(evaluate(window->web_view(),
                     "(() => { const s = document.createElement('script'); s.textContent = 'window.injected = 1';"
                     " document.head.appendChild(s); return String(window.injected); })()"),
            "undefined");
}

TEST_F(AssetSchemeTest, FilesCarryTheWindowOriginAndTheirType) {
  auto window = open_reader();
  ASSERT_TRUE(window);
  EXPECT_EQ(fetched_header(*window, "/offline.css", "access-control-allow-origin"), "orvel://localhost");
  EXPECT_THAT(fetched_header(*window, "/offline.css", "content-type").value_or(""), HasSubstr("text/css"));
  EXPECT_EQ(fetched_header(*window, "/offline.css", "content-security-policy"), "(none)");
  EXPECT_THAT(fetched_header(*window, "/offline.js?x=1#top", "content-type").value_or(""), HasSubstr("javascript"));
  // A path the page lacks is answered with the start page, labelled HTML.
  EXPECT_THAT(fetched_header(*window, "/a/b", "content-type").value_or(""), HasSubstr("text/html"));
}

TEST_F(AssetSchemeTest, AWindowOnAnotherOriginIsAnsweredWithItsOwnOrigin) {
  LocalHttpServer server;
  server.route("/page", html_page("<!doctype html><p>remote</p>"));
  WindowSpec spec;
  spec.label = "remote";
  spec.first_url = FirstUrl{FirstUrl::Kind::External, server.url("/page")};
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->origin(), server.origin());
  // A CORS fetch succeeds only when the answer names the page's origin; the
  // header itself is not exposed to a page of another origin.
  EXPECT_EQ(evaluate_async(window->web_view(),
                           "const r = await fetch('orvel://localhost/offline.css', {mode: 'cors'});"
                           " return r.status + ' ' + (await r.text()).length;")
                .value_or("")
                .substr(0, 4),
            "200 ");
}

}  // namespace
}  // namespace orvel::testing
