// Website data: one persistent store for every window, kept across restarts.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "gtk_fixture.h"
#include "local_http_server.h"

namespace orvel::testing {
namespace {

using ::testing::HasSubstr;
using platform::FirstUrl;
using platform::WindowSpec;

class WebsiteDataTest : public GtkWindowTest {
 protected:
  void SetUp() override {
    HttpAnswer sign_in = html_page("<!doctype html><p>signed in</p>");
    sign_in.headers = {{"Set-Cookie", "session=kept; Max-Age=86400; Path=/; HttpOnly"}};
    server.route("/sign-in", sign_in);
    server.route("/page", html_page("<!doctype html><p>page</p>"));
  }
  std::shared_ptr<platform::gtk::GtkWebWindow> open_page(const std::string& label, const std::string& path) {
    WindowSpec spec;
    spec.label = label;
    spec.first_url = FirstUrl{FirstUrl::Kind::External, server.url(path)};
    return open(std::move(spec));
  }
  std::string cookie_sent_for(const std::string& path) {
    for (auto& request : server.requests()) {
      if (request.target == path) return request.headers["cookie"];
    }
    return "(not requested)";
  }
  LocalHttpServer server;
};

TEST_F(WebsiteDataTest, EveryWindowSharesOneStoreThatIsNotEphemeral) {
  ASSERT_TRUE(open_page("signing-in", "/sign-in"));
  // A window of its own, not opened by the first, is signed in too.
  ASSERT_TRUE(open_page("other", "/page"));
  EXPECT_EQ(cookie_sent_for("/page"), "session=kept");

  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(backend().web_context());
  EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(manager));
  // Named by the bundle identifier, in the user's data folder.
  EXPECT_THAT(webkit_website_data_manager_get_base_data_directory(manager),
              HasSubstr(std::string(g_get_user_data_dir()) + "/"));
  EXPECT_THAT(webkit_website_data_manager_get_base_data_directory(manager), HasSubstr(".desktop.doctor"));
}

// Run twice by website_data_restart.sh with the same HOME: "store" signs in,
// "check" is a new process that must still be signed in.
TEST_F(WebsiteDataTest, SignInSurvivesARestart) {
  const char* phase = std::getenv("ORVEL_WEBSITE_DATA_PHASE");
  if (!phase) GTEST_SKIP() << "run by website_data_restart.sh";
  if (std::string(phase) == "store") {
    ASSERT_TRUE(open_page("signing-in", "/sign-in"));
    // The network process writes its cookie database on its own schedule.
    pump_for(1500ms);
    return;
  }
  ASSERT_TRUE(open_page("after-restart", "/page"));
  EXPECT_EQ(cookie_sent_for("/page"), "session=kept");
  auto data = std::filesystem::path(webkit_website_data_manager_get_base_data_directory(
      webkit_web_context_get_website_data_manager(backend().web_context())));
  EXPECT_TRUE(std::filesystem::exists(data / "cookies.sqlite"));
}

}  // namespace
}  // namespace orvel::testing
