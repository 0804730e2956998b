// The setup hook on the headless window layer: its steps, their order, and
// what each failure does; and the main window's end ending the program.
#include "app/setup_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/main_window_events.h"
#include "autostart/launch_at_login.h"
#include "config/context.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"
#include "platform/headless/headless_backend.h"

namespace orvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using platform::headless::HeadlessBackend;
using platform::headless::HeadlessWindow;

std::shared_ptr<const config::Context> test_context() {
  static const std::uint8_t pixels[32 * 32 * 4] = {};
  auto context = std::make_shared<config::Context>(config::Context{
      {}, assets::AssetTable({}, 0, {}), config::WindowIcon{32, 32, pixels}, {}});
  context->config.identifier = test_flavour().identifier;
  return context;
}

// What a facility sees when the window layer has created a window: the state
// that setup had reached by then.
struct AtCreation {
  bool created = false;
  std::string label;
  bool visible = true;
  bool menu_installed = false;
  bool autostart_item_stored = false;
  double zoom = 0;
};

class Observer final : public platform::Facility {
 public:
  Observer(std::shared_ptr<AtCreation> seen, std::shared_ptr<Shell> shell, std::vector<std::string> failing)
      : seen_(std::move(seen)), shell_(std::move(shell)), failing_(std::move(failing)) {}
  void on_window_created(platform::App& app, const std::shared_ptr<platform::Window>& window) override {
    auto& headless = static_cast<HeadlessWindow&>(*window);
    auto& backend = static_cast<HeadlessBackend&>(app.backend());
    *seen_ = {true, window->label(), headless.visible(), backend.installed_menu().has_value(),
              shell_->autostart_item.get() != nullptr, shell_->zoom.get()};
    for (auto& operation : failing_) headless.fail_operation(operation);
  }

 private:
  std::shared_ptr<AtCreation> seen_;
  std::shared_ptr<Shell> shell_;
  std::vector<std::string> failing_;
};

// The update schedule's clock: records what the schedule asks to sleep and
// keeps it asleep, so that no update check runs in these tests.
class RecordingClock final : public platform::Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(duration);
    never_.wait(lock, [] { return false; });
  }
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable never_;
  std::vector<std::chrono::nanoseconds> sleeps_;
};

// Applications whose update schedule may be asleep live to the end of the
// process, like the program's; kept reachable so the leak checker knows it.
void keep_until_exit(std::unique_ptr<platform::App> app) {
  static auto* kept = new std::vector<std::unique_ptr<platform::App>>();
  if (app) kept->push_back(std::move(app));
}

class SetupShellTest : public ::testing::Test {
 protected:
  // Builds the application as start-up does (launch at login included) and runs setup.
  Result<void> run_setup(std::vector<std::string> failing = {}, int failing_creations = 0, bool failing_menu = false) {
    platform::AppBuilder builder;
    builder.add_facility(std::make_unique<Observer>(seen, shell, std::move(failing)));
    autostart::add_launch_at_login(builder, shell->selected_flavour.identifier, shell->selected_flavour.productName);
    // Like the program's, an application whose schedule sleeps lives to the end of the process.
    keep_until_exit(std::move(built.app));
    clock = std::make_shared<RecordingClock>();
    auto backend = std::make_unique<HeadlessBackend>();
    built.backend = backend.get();
    auto app = builder.build(std::move(backend), test_context(), clock);
    if (!app) return fail("the application was not built");
    built.app = std::move(*app);
    built.backend->fail_window_creations = failing_creations;
    built.backend->fail_menu_install = failing_menu;
    return app::setup_shell(*built.app, shell);
  }
  std::filesystem::path data_folder() const {
    return home.data_folder(shell->selected_flavour.identifier);
  }
  void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  ~SetupShellTest() override { keep_until_exit(std::move(built.app)); }

  TempHome home;
  std::shared_ptr<Shell> shell = make_shell();
  std::shared_ptr<AtCreation> seen = std::make_shared<AtCreation>();
  std::shared_ptr<RecordingClock> clock;
  HeadlessApp built;
};

TEST_F(SetupShellTest, CreatesTheMainWindowHiddenCentredOnTheStartPageThenShowsAndFocusesIt) {
  ASSERT_TRUE(run_setup());
  auto main = built.backend->window("main");
  ASSERT_TRUE(main);
  const auto& spec = main->spec();
  EXPECT_EQ(spec.first_url.kind, platform::FirstUrl::Kind::App);
  EXPECT_EQ(spec.first_url.text,
            "index.html?portal=https%3A%2F%2Fdoctor.example.com&name=Orvel+Doctor&path=%2F&mode=start");
  EXPECT_EQ(spec.title, "Orvel Doctor");
  EXPECT_EQ(spec.inner_size, (platform::LogicalSize{1440, 900}));
  EXPECT_EQ(spec.min_inner_size, (platform::LogicalSize{1024, 700}));
  EXPECT_THAT(spec.user_agent, HasSubstr("OrvelDesktop/1.0.0"));
  EXPECT_TRUE(spec.centred);
  EXPECT_FALSE(spec.visible);
  EXPECT_TRUE(spec.on_navigation && spec.on_new_window && spec.on_page_load && spec.on_download);
  // Never seen before the placement facilities had their turn.
  EXPECT_TRUE(seen->created);
  EXPECT_FALSE(seen->visible);
  EXPECT_TRUE(main->visible());
  EXPECT_TRUE(*main->is_focused());
  EXPECT_EQ(built.backend->windows().size(), 1u);
  // Last, the update schedule: its first silent check waits 30 seconds from now.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (clock->sleeps().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(clock->sleeps().size(), 1u);
  EXPECT_EQ(clock->sleeps().front(), std::chrono::seconds(30));
}

TEST_F(SetupShellTest, ZoomTabsAndMenuComeBeforeTheWindow) {
  write_file(data_folder() / "preferences.json", "{\n  \"zoom\": 1.2\n}");
  ASSERT_TRUE(run_setup());
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.2);
  EXPECT_DOUBLE_EQ(seen->zoom, 1.2);
  EXPECT_TRUE(built.backend->tabbing_disabled());
  EXPECT_TRUE(seen->menu_installed);
  EXPECT_TRUE(seen->autostart_item_stored);
  EXPECT_EQ(shell->autostart_item.get(), built.backend->check_item("autostart"));
}

TEST_F(SetupShellTest, WithoutAPreferencesFileTheZoomStaysAndNothingIsWritten) {
  ASSERT_TRUE(run_setup());
  EXPECT_DOUBLE_EQ(shell->zoom.get(), 1.0);
  EXPECT_FALSE(std::filesystem::exists(data_folder() / "preferences.json"));
}

TEST_F(SetupShellTest, OpenAtLoginIsCheckedExactlyWhenTheAutostartEntryExists) {
  ASSERT_TRUE(run_setup());
  EXPECT_FALSE(built.backend->check_item("autostart")->is_checked());

  write_file(home.path() / ".config" / "autostart" / (shell->selected_flavour.identifier + ".desktop"), "[Desktop Entry]\n");
  shell = make_shell();
  ASSERT_TRUE(run_setup());
  EXPECT_TRUE(built.backend->check_item("autostart")->is_checked());
}

TEST_F(SetupShellTest, AFailedMenuInstallationEndsSetupBeforeAnyWindow) {
  auto result = run_setup({}, 0, /*failing_menu=*/true);
  EXPECT_FALSE(result);
  EXPECT_FALSE(seen->created);
  EXPECT_TRUE(built.backend->windows().empty());
  EXPECT_EQ(shell->autostart_item.get(), nullptr);
}

TEST_F(SetupShellTest, AFailedBuildShowOrFocusEndsSetup) {
  EXPECT_FALSE(run_setup({}, /*failing_creations=*/1));
  EXPECT_TRUE(built.backend->windows().empty());

  for (const char* operation : {"show", "set_focus"}) {
    shell = make_shell();
    auto result = run_setup({operation});
    EXPECT_FALSE(result) << operation;
    if (!result) {
      EXPECT_THAT(result.error().message, HasSubstr(operation));
    }
    // The main window's end is not tied to the program when setup failed.
    auto main = built.backend->window("main");
    ASSERT_TRUE(main);
    main->emit({platform::WindowEventKind::Destroyed, {}, {}});
    EXPECT_FALSE(built.backend->exit_code().has_value()) << operation;
    // Nor is the update schedule started.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(clock->sleeps().empty()) << operation;
  }
}

TEST_F(SetupShellTest, DestroyingTheMainWindowEndsTheProgramWithStatusZeroWhileOtherWindowsAreOpen) {
  ASSERT_TRUE(run_setup());
  for (const char* label : {"portal-1", "document-2"}) {
    platform::WindowSpec other;
    other.label = label;
    ASSERT_TRUE(built.app->build_window(other));
  }
  auto main = built.backend->window("main");
  // Other events change nothing; a close request is not vetoed.
  for (auto kind : {platform::WindowEventKind::Moved, platform::WindowEventKind::Resized,
                    platform::WindowEventKind::Focused, platform::WindowEventKind::CloseRequested}) {
    main->emit({kind, {}, {}});
  }
  EXPECT_FALSE(built.backend->exit_code().has_value());
  ASSERT_TRUE(main->close());
  EXPECT_EQ(built.backend->exit_code(), 0);
  EXPECT_EQ(built.backend->windows().size(), 2u);
}

}  // namespace
}  // namespace orvel::testing
