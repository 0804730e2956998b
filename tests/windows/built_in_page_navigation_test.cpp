// Navigations of a portal window to the shell's own start and offline page:
// only the forms the shell builds load; any other is refused, and nothing of
// it goes to the system.
#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "navigation/navigation_handlers.h"
#include "windows/headless_shell.h"

namespace orvel::windows {
namespace {

using navigation::NavigationDecision;
using BuiltInPageNavigation = testing::HeadlessShell;

TEST_F(BuiltInPageNavigation, APortalWindowLoadsTheShellsPageOnlyAsTheShellBuildsIt) {
  const std::string& portal = shell->portal_origin;
  const std::string& name = shell->selected_flavour.productName;
  const auto root = parse("orvel://localhost/");
  const std::string own_query = launcher::launcher_query(portal, name, "/", launcher::LauncherMode::Start);

  for (const url::Url& built : {
           url::Url::parse(launcher::start_launcher_url(portal, name, shell->start_path), &root).value(),
           launcher::offline_launcher_url(portal, name, parse("https://doctor.orvel.example/rx?id=4#top")),
           launcher::held_launcher_url(portal, name, "/rx"),
       }) {
    EXPECT_EQ(navigation::window_navigation_decision(*shell, built, false), NavigationDecision::Allow) << built.href();
  }

  auto main = open_main_window();
  for (const std::string& other : {
           "orvel://localhost/index.html?" +
               launcher::launcher_query("https://evil.orvel.example", name, "/", launcher::LauncherMode::Start),
           "orvel://localhost/index.html?" +
               launcher::launcher_query(portal, "Evil Corp", "/", launcher::LauncherMode::Offline),
           "orvel://localhost/index.html?" +
               launcher::launcher_query("http://127.0.0.1:9", name, "/", launcher::LauncherMode::Start) + "&qa=1",
           // The http form of the shell's pages with the shell's own query: on the
           // loopback's port 80, it would be whatever listens there.
           "http://orvel.localhost/index.html?" + own_query,
           std::string("orvel://localhost/offline.css"),
       }) {
    EXPECT_EQ(navigation::window_navigation_decision(*shell, parse(other), false), NavigationDecision::Block) << other;
    EXPECT_FALSE(main->navigate(parse(other))) << other;
  }
  settle();
  EXPECT_TRUE(launcher.runs().empty());

  // The rest of the portal window's chain is as it was.
  EXPECT_TRUE(main->navigate(parse("https://doctor.orvel.example/rx")));
  EXPECT_EQ(navigation::window_navigation_decision(*shell, parse("https://elsewhere.example/"), false),
            NavigationDecision::OpenExternally);
  // A document window refuses the shell's page in every form.
  EXPECT_EQ(navigation::window_navigation_decision(
                *shell, launcher::held_launcher_url(portal, name, "/rx"), true),
            NavigationDecision::Block);
}

}  // namespace
}  // namespace orvel::windows
