/*
 * Checks the window recipes the shell builds on the headless layer: the main window's spec, popups
 * sized from the request, document windows opened from document links, and which navigations each
 * kind of window accepts. Popups and document windows take their labels from one counter on the
 * shell, so a window that fails to build still uses up its number. Each test opens the main window
 * first, because popups and documents are requested through it. Document windows are built on the
 * runtime and appear only after wait_for_window has pumped the main thread.
 */
#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "windows/document_window.h"
#include "windows/headless_shell.h"
#include "windows/portal_window.h"
#include "windows/user_agent.h"

namespace orvel::windows {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;
using Recipes = testing::HeadlessShell;

constexpr const char* kDocument = "https://storage.orvel-files.example/storage/v1/object/sign/rx/42.pdf?token=t";
constexpr const char* kExpectedAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) OrvelDesktop/1.0.0";

// An empty subclass, so the popup test can check that the spec holds the very configuration object
// the request passed in, compared by pointer.
class OpenerConfiguration final : public platform::WebviewConfiguration {};

TEST(UserAgent, EndsInTheProductTokenAndVersion) {
  EXPECT_EQ(user_agent("1.0.0"), kExpectedAgent);
  // The version is appended exactly as given after the product token, pre-release and build parts
  // included.
  EXPECT_TRUE(user_agent("2.10.3-beta.1").ends_with(" OrvelDesktop/2.10.3-beta.1"));
}

// The sizes come from open_main_window (1440×900, minimum 1024×700). The main window has no
// configuration of its own and sets all four handlers, the page-load one included.
TEST_F(Recipes, MainWindowIsAPortalWindowWithTheGivenSizes) {
  auto main = open_main_window();
  ASSERT_TRUE(main);
  const auto& spec = main->spec();
  EXPECT_EQ(spec.title, "Orvel Doctor");
  EXPECT_EQ(spec.first_url.kind, platform::FirstUrl::Kind::App);
  EXPECT_EQ(spec.inner_size, (LogicalSize{1440, 900}));
  EXPECT_EQ(spec.min_inner_size, (LogicalSize{1024, 700}));
  EXPECT_EQ(spec.user_agent, kExpectedAgent);
  EXPECT_FALSE(spec.native_drop_handling);
  EXPECT_TRUE(spec.clipboard_access);
  EXPECT_FALSE(spec.link_previews);
  EXPECT_FALSE(spec.configuration);
  EXPECT_TRUE(spec.on_navigation);
  EXPECT_TRUE(spec.on_new_window);
  EXPECT_TRUE(spec.on_page_load);
  EXPECT_TRUE(spec.on_download);
}

// Labels follow request order: the first popup gets 1, the document 2 and the next popup 3, so
// after three windows the counter reads 3.
TEST_F(Recipes, PopupsAndDocumentWindowsShareOneSequenceOfNumbers) {
  auto main = open_main_window();
  ASSERT_TRUE(main->request_new_window(parse("https://doctor.orvel.example/print/1")));
  EXPECT_FALSE(main->navigate(parse(kDocument)));
  ASSERT_TRUE(wait_for_window("document-2"));
  ASSERT_TRUE(main->request_new_window(parse("https://doctor.orvel.example/print/3")));

  EXPECT_TRUE(backend->window("portal-1"));
  EXPECT_TRUE(backend->window("portal-3"));
  EXPECT_EQ(shell->window_counter.load(), 3u);
}

TEST_F(Recipes, AWindowThatFailsToBuildLeavesAGapInTheNumbers) {
  auto main = open_main_window();

  // The document build runs on the runtime, so the test pumps until the backend has used up its
  // one failure and then settles before arming the next failure.
  backend->fail_window_creations = 1;
  EXPECT_FALSE(main->navigate(parse(kDocument)));
  ASSERT_TRUE(backend->pump_until([&] { return backend->fail_window_creations == 0; }));
  settle();

  backend->fail_window_creations = 1;
  // A popup is built while the request is handled, so its failed build shows at once as a null
  // result, and number 2 is gone.
  EXPECT_EQ(main->request_new_window(parse("https://doctor.orvel.example/print")), nullptr);

  EXPECT_TRUE(main->request_new_window(parse("https://doctor.orvel.example/print")));
  EXPECT_FALSE(backend->window("document-1"));
  EXPECT_FALSE(backend->window("portal-2"));
  EXPECT_TRUE(backend->window("portal-3"));
}

// A popup with no size or position in its request opens at about:blank with the default 1200×820
// size, a 640×480 minimum and no position.
TEST_F(Recipes, PopupOpensOnABlankPageAtTheDefaultSizeWithTheOpenersConfiguration) {
  auto main = open_main_window();
  auto configuration = std::make_shared<OpenerConfiguration>();
  auto window = main->request_new_window(parse("https://doctor.orvel.example/print"),
                                         platform::NewWindowRequest{{}, {}, configuration});
  ASSERT_TRUE(window);
  EXPECT_EQ(window->label(), "portal-1");
  const auto& spec = backend->window("portal-1")->spec();
  EXPECT_EQ(spec.first_url.kind, platform::FirstUrl::Kind::External);
  EXPECT_EQ(spec.first_url.text, "about:blank");
  EXPECT_EQ(spec.title, "Orvel Doctor");
  EXPECT_EQ(spec.inner_size, (LogicalSize{1200, 820}));
  EXPECT_EQ(spec.min_inner_size, (LogicalSize{640, 480}));
  EXPECT_FALSE(spec.position.has_value());
  EXPECT_TRUE(spec.visible);
  EXPECT_EQ(spec.configuration, configuration);
  EXPECT_EQ(spec.user_agent, kExpectedAgent);
  EXPECT_FALSE(spec.native_drop_handling);
  EXPECT_TRUE(spec.clipboard_access);
  EXPECT_FALSE(spec.link_previews);
  EXPECT_TRUE(spec.on_navigation && spec.on_new_window && spec.on_page_load && spec.on_download);
}

TEST_F(Recipes, PopupTakesTheRequestedPositionAndSizeButKeepsItsMinimum) {
  auto main = open_main_window();
  struct Case {
    std::optional<LogicalSize> size;
    std::optional<LogicalPosition> position;
    LogicalSize expected_size;
  };
  // The second case asks for 300×200, which is below the 640×480 minimum, and keeps it as its
  // inner size; the minimum stays at its default. The third case passes a negative, fractional
  // position through unchanged and falls back to 1200×820.
  const std::vector<Case> cases = {
      {LogicalSize{800, 600}, LogicalPosition{120, 40}, {800, 600}},
      {LogicalSize{300, 200}, std::nullopt, {300, 200}},
      {std::nullopt, LogicalPosition{-50, 10.5}, {1200, 820}},
  };
  for (const auto& c : cases) {
    auto window = main->request_new_window(parse("https://doctor.orvel.example/"),
                                           platform::NewWindowRequest{c.size, c.position, nullptr});
    ASSERT_TRUE(window);
    const auto& spec = backend->window(window->label())->spec();
    EXPECT_EQ(spec.inner_size, c.expected_size) << window->label();
    EXPECT_EQ(spec.position, c.position) << window->label();
    EXPECT_EQ(spec.min_inner_size, (LogicalSize{640, 480})) << window->label();
  }
}

TEST_F(Recipes, DocumentWindowRecipe) {
  auto main = open_main_window();
  // The main window does not load the document itself, so navigate returns false.
  EXPECT_FALSE(main->navigate(parse(kDocument)));
  // The handler answered at once; the window comes from the runtime through the main thread.
  EXPECT_FALSE(backend->window("document-1"));
  auto document = wait_for_window("document-1");
  ASSERT_TRUE(document);

  const auto& spec = document->spec();
  // The document's own address is the first URL. Compared with the portal recipe, native drops are
  // on, clipboard access is off and no page-load handler is set.
  EXPECT_EQ(spec.first_url.kind, platform::FirstUrl::Kind::External);
  EXPECT_EQ(spec.first_url.text, kDocument);
  EXPECT_EQ(spec.title, "Document \u2014 Orvel Doctor");
  EXPECT_EQ(spec.inner_size, (LogicalSize{1000, 800}));
  EXPECT_EQ(spec.min_inner_size, (LogicalSize{480, 360}));
  EXPECT_FALSE(spec.position.has_value());
  EXPECT_TRUE(spec.visible);
  EXPECT_EQ(spec.user_agent, kExpectedAgent);
  EXPECT_TRUE(spec.native_drop_handling);
  EXPECT_FALSE(spec.clipboard_access);
  EXPECT_FALSE(spec.link_previews);
  EXPECT_FALSE(spec.configuration);
  EXPECT_TRUE(spec.on_navigation && spec.on_new_window && spec.on_download);
  EXPECT_FALSE(spec.on_page_load);
  EXPECT_EQ(document->current_url()->href(), kDocument);
}

TEST_F(Recipes, DocumentWindowsNavigateInDocumentModeAndPortalWindowsInPortalMode) {
  auto main = open_main_window();
  ASSERT_TRUE(main->request_new_window(parse("https://doctor.orvel.example/print")));
  auto popup = backend->window("portal-1");
  main->navigate(parse(kDocument));
  auto document = wait_for_window("document-2");
  ASSERT_TRUE(popup && document);

  // The shell's own page, as the shell builds it.
  const url::Url offline = launcher::offline_launcher_url(shell->portal_origin, shell->selected_flavour.productName,
                                                          parse("https://doctor.orvel.example/patients"));
  // Portal windows accept portal pages, the shell's offline page as the shell builds it and blob
  // addresses of the portal origin.
  for (const auto& window : {main, popup}) {
    EXPECT_TRUE(window->navigate(parse("https://doctor.orvel.example/patients")));
    EXPECT_TRUE(window->navigate(offline));
    EXPECT_TRUE(window->navigate(parse("blob:https://doctor.orvel.example/6d1c9a0e")));
  }
  // A document window refuses all three of those but accepts about:blank and another file on the
  // storage host.
  EXPECT_FALSE(document->navigate(parse("https://doctor.orvel.example/patients")));
  EXPECT_FALSE(document->navigate(offline));
  EXPECT_FALSE(document->navigate(parse("blob:https://doctor.orvel.example/6d1c9a0e")));
  EXPECT_TRUE(document->navigate(parse("about:blank")));
  EXPECT_TRUE(document->navigate(parse("https://storage.orvel-files.example/storage/v1/object/b.pdf")));
  // A link back to the portal from a document does not load anywhere else either.
  EXPECT_EQ(main->current_url()->href(), "blob:https://doctor.orvel.example/6d1c9a0e");

  // A document window's requests for new windows follow the same chain as any other.
  EXPECT_TRUE(document->request_new_window(parse("https://doctor.orvel.example/")));
  EXPECT_TRUE(backend->window("portal-3"));
  // A document link asked for as a new window returns null at once; the document window still
  // arrives later, numbered 4.
  EXPECT_EQ(document->request_new_window(parse(kDocument)), nullptr);
  EXPECT_TRUE(wait_for_window("document-4"));
}

TEST_F(Recipes, LinksForTheSystemGoToTheLauncherAndLoadNowhere) {
  auto main = open_main_window();
  EXPECT_FALSE(main->navigate(parse("https://elsewhere.example/news")));
  // Between the two links that go to the system, the fake clock is moved forward five seconds.
  clock->set(std::chrono::seconds(5));
  EXPECT_EQ(main->request_new_window(parse("mailto:help@orvel.example")), nullptr);
  EXPECT_EQ(main->request_new_window(parse("file:///etc/passwd")), nullptr);
  EXPECT_FALSE(main->navigate(parse("data:text/html,hi")));

  // The runs are sorted because they are collected from the runtime rather than in request order.
  // Each run's first line holds the opened link after "arg ". Only the https and mailto links
  // appear in the expected list, and no new window is built for any of the four requests.
  auto runs = launcher.wait_for_runs(2);
  std::vector<std::string> opened;
  for (const auto& run : runs) opened.push_back(run.at(0));
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"arg https://elsewhere.example/news", "arg mailto:help@orvel.example"}));
  EXPECT_EQ(backend->windows().size(), 1u);
}

}  // namespace
}  // namespace orvel::windows
