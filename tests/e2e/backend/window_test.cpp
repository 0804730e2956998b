// Window options, operations and events of the GTK window layer.
#include <gmock/gmock.h>

#include "gtk_fixture.h"
#include "local_http_server.h"

namespace orvel::testing {
namespace {

using platform::FirstUrl;
using platform::WindowEventKind;
using platform::WindowSpec;

// Serves one page whose <title> differs from the title in the spec, so a test can tell whether the
// window shows the spec's title or the page's.
class WindowTest : public GtkWindowTest {
 protected:
  // Defaults for every test: an external first URL on this server, a fixed title and an inner size
  // of 900x640.
  WindowSpec page_spec(std::string label, std::string path = "/page") {
    WindowSpec spec;
    spec.label = std::move(label);
    spec.first_url = FirstUrl{FirstUrl::Kind::External, server.url(path)};
    spec.title = "A window title";
    spec.inner_size = {900, 640};
    return spec;
  }
  LocalHttpServer server;
  void SetUp() override {
    server.route("/page", html_page("<!doctype html><title>Page title</title><p>page</p>"));
  }
};

TEST_F(WindowTest, BuildsWithTitleSizesAndUserAgent) {
  auto spec = page_spec("sized");
  // The minimum inner size is expected to become the web view's size request, which is checked as
  // 640x480.
  spec.min_inner_size = platform::LogicalSize{640, 480};
  spec.user_agent = "Mozilla/5.0 (test) OrvelDesktop/9.8.7";
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
  // Titles do not follow the page.
  EXPECT_STREQ(gtk_window_get_title(window->gtk_window()), "A window title");
  // Resizing happens asynchronously on the window layer, so the size is polled until it matches.
  ASSERT_TRUE(pump_until([&] { return window->inner_size()->width == 900 && window->inner_size()->height == 640; }))
      << window->inner_size()->width << "x" << window->inner_size()->height;
  int min_width = 0, min_height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(window->web_view()), &min_width, &min_height);
  EXPECT_EQ(min_width, 640);
  EXPECT_EQ(min_height, 480);
  EXPECT_EQ(evaluate(window->web_view(), "navigator.userAgent"), "Mozilla/5.0 (test) OrvelDesktop/9.8.7");
  ASSERT_FALSE(server.requests().empty());
  // The server's first request already carries the custom agent, so it is applied before the first
  // load.
  EXPECT_EQ(server.requests().front().headers["user-agent"], "Mozilla/5.0 (test) OrvelDesktop/9.8.7");
}

TEST_F(WindowTest, HiddenWindowAppearsCentredWhenShown) {
  auto spec = page_spec("hidden");
  spec.visible = false;
  spec.centred = true;
  spec.inner_size = {1000, 600};
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->gtk_window())));
  // Before it is shown the window already reports the size it will have.
  EXPECT_EQ(window->inner_size()->width, 1000u);
  EXPECT_EQ(window->inner_size()->height, 600u);
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(window->set_focus());
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
  ASSERT_TRUE(pump_until([&] { return *window->is_focused(); }));
  int width = 0, height = 0;
  gtk_window_get_size(window->gtk_window(), &width, &height);
  auto position = window->outer_position();
  ASSERT_TRUE(position);
  // Centred on the 1920x1200 screen.
  EXPECT_NEAR(position->x, (1920 - width) / 2, 2);
  EXPECT_NEAR(position->y, (1200 - height) / 2, 2);
}

TEST_F(WindowTest, PositionAndPlacementOperations) {
  auto spec = page_spec("placed");
  spec.position = platform::LogicalPosition{120, 80};
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
  // The logical position equals the physical one here because the scale factor is 1, as checked at
  // the end of this test.
  EXPECT_EQ(*window->outer_position(), (platform::PhysicalPosition{120, 80}));

  // The vector is held by a shared_ptr, so the handler keeps it alive even if events arrive after
  // this scope ends.
  auto recorded = std::make_shared<std::vector<platform::WindowEvent>>();
  window->add_event_handler([recorded](const platform::WindowEvent& event) { recorded->push_back(event); });
  auto& events = *recorded;
  ASSERT_TRUE(window->set_outer_position({300, 200}));
  ASSERT_TRUE(window->set_inner_size({800, 500}));
  ASSERT_TRUE(pump_until([&] { return window->inner_size()->width == 800 && window->inner_size()->height == 500; }));
  // Moves also finish asynchronously, so the position is polled as well.
  ASSERT_TRUE(pump_until([&] { return *window->outer_position() == platform::PhysicalPosition{300, 200}; }));
  auto moved = std::find_if(events.begin(), events.end(), [](auto& e) { return e.kind == WindowEventKind::Moved; });
  auto resized =
      std::find_if(events.begin(), events.end(), [](auto& e) { return e.kind == WindowEventKind::Resized; });
  ASSERT_NE(moved, events.end());
  ASSERT_NE(resized, events.end());
  // Uses the last event if it is a move, otherwise the first move found; either way it must be at
  // 300,200.
  EXPECT_EQ(events.back().kind == WindowEventKind::Moved ? events.back().position : moved->position,
            (platform::PhysicalPosition{300, 200}));
  auto last_resized =
      std::find_if(events.rbegin(), events.rend(), [](auto& e) { return e.kind == WindowEventKind::Resized; });
  // The latest resize event carries the size that was asked for.
  EXPECT_EQ(last_resized->size, (platform::PhysicalSize{800, 500}));
  // Reported after the calls returned, they say the program asked for them.
  EXPECT_TRUE(last_resized->requested);
  auto last_moved = std::find_if(events.rbegin(), events.rend(), [](auto& e) { return e.kind == WindowEventKind::Moved; });
  EXPECT_EQ(last_moved->position, (platform::PhysicalPosition{300, 200}));
  EXPECT_TRUE(last_moved->requested);
  EXPECT_FALSE(*window->is_minimized());
  EXPECT_FALSE(*window->is_fullscreen());
  EXPECT_TRUE(*window->is_decorated());
  EXPECT_TRUE(*window->is_resizable());
  // A scale of 1.0 is the reason logical and physical coordinates match throughout this test.
  EXPECT_EQ(window->scale_factor(), 1.0);
}

TEST_F(WindowTest, WebviewOperations) {
  auto window = open(page_spec("operations"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->current_url()->href(), server.url("/page"));

  // eval_script returns no value, so the change is checked through a separate evaluation until it
  // shows.
  ASSERT_TRUE(window->eval_script("document.body.dataset.touched = 'yes'"));
  ASSERT_TRUE(pump_until([&] { return evaluate(window->web_view(), "document.body.dataset.touched") == "yes"; }));

  ASSERT_TRUE(window->set_zoom(1.25));
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(window->web_view()), 1.25);

  // The request count before the reload is the baseline; a reload must add at least one more
  // request.
  auto before = server.requests().size();
  ASSERT_TRUE(window->reload());
  ASSERT_TRUE(pump_until([&] { return server.requests().size() > before; }));
}

TEST_F(WindowTest, ClosingReportsCloseRequestedThenDestroyedAndForgetsTheWindow) {
  auto window = open(page_spec("closing"));
  ASSERT_TRUE(window);
  auto recorded = std::make_shared<std::vector<WindowEventKind>>();
  window->add_event_handler([recorded](const platform::WindowEvent& event) { recorded->push_back(event.kind); });
  auto& kinds = *recorded;
  ASSERT_EQ(app().find_window("closing"), window);
  ASSERT_TRUE(window->close());
  // Events are polled until the last one is Destroyed, because closing reports its events
  // asynchronously.
  ASSERT_TRUE(pump_until([&] { return !kinds.empty() && kinds.back() == WindowEventKind::Destroyed; }));
  EXPECT_THAT(kinds, ::testing::Contains(WindowEventKind::CloseRequested));
  // The index of CloseRequested must come before the index of Destroyed, which checks the order of
  // the two events.
  EXPECT_LT(std::find(kinds.begin(), kinds.end(), WindowEventKind::CloseRequested) - kinds.begin(),
            std::find(kinds.begin(), kinds.end(), WindowEventKind::Destroyed) - kinds.begin());
  EXPECT_EQ(app().find_window("closing"), nullptr);
  // A closed window's operations fail instead of touching freed widgets.
  EXPECT_FALSE(window->show());
  EXPECT_FALSE(window->current_url());
  EXPECT_FALSE(window->is_focused());
}

TEST_F(WindowTest, LabelsAreUnique) {
  auto first = open(page_spec("twin"));
  ASSERT_TRUE(first);
  // A second build with a taken label fails and adds nothing, so the app still holds one window.
  EXPECT_FALSE(app().build_window(page_spec("twin")));
  EXPECT_EQ(app().windows().size(), 1u);
}

TEST_F(WindowTest, BuildingFromAWorkerThreadWaitsForTheMainThread) {
  std::optional<Result<std::shared_ptr<platform::Window>>> built;
  // The worker's build finishes only once the main thread has built the window, so the main loop
  // is pumped here, before join, to let that happen.
  std::thread worker([&] { built.emplace(app().build_window(page_spec("from-worker"))); });
  ASSERT_TRUE(pump_until([&] { return app().find_window("from-worker") != nullptr; }));
  worker.join();
  ASSERT_TRUE(built && *built);
  EXPECT_EQ((**built)->label(), "from-worker");
}

TEST_F(WindowTest, AppRelativeFirstUrlIsResolvedOnTheInternalOrigin) {
  WindowSpec spec;
  spec.label = "internal";
  spec.first_url = FirstUrl::app("offline.css?x=1");
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->current_url()->href(), "orvel://localhost/offline.css?x=1");
  EXPECT_EQ(window->origin(), "orvel://localhost");
}

}  // namespace
}  // namespace orvel::testing
