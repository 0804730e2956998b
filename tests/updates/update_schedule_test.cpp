// When checks run: a clock that only moves when the test says so stands in
// for the blocking pool's sleeps.
#include "updates/update_schedule.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "updates/app_fixture.h"
#include "updates/test_context.h"

namespace orvel::updates {
namespace {

using namespace std::chrono_literals;
using platform::DialogAnswer;

// A sleep lasts until the test has moved the clock past its end.
class SteppedClock final : public platform::Clock {
 public:
  Instant now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::unique_lock lock(mutex_);
    requested_.push_back(duration);
    if (std::exchange(fail_next_, false)) throw std::runtime_error("the wait was cut short");
    const Instant until = now_ + duration;
    ++sleeping_;
    changed_.wait(lock, [&] { return now_ >= until; });
    --sleeping_;
  }

  void advance(std::chrono::nanoseconds duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
    changed_.notify_all();
  }
  void fail_next_sleep() {
    std::lock_guard lock(mutex_);
    fail_next_ = true;
  }
  std::vector<std::chrono::nanoseconds> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }
  int sleeping() const {
    std::lock_guard lock(mutex_);
    return sleeping_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Instant now_ = Instant{} + 1000h;
  std::vector<std::chrono::nanoseconds> requested_;
  int sleeping_ = 0;
  bool fail_next_ = false;
};

using Waits = std::vector<std::chrono::nanoseconds>;

class UpdateScheduleTest : public testing::UpdateAppTest {
 protected:
  void SetUp() override {
    UpdateAppTest::SetUp();
    if (IsSkipped()) return;
    clock = std::make_shared<SteppedClock>();
    build_app({server().url("/latest.json")}, clock);
  }

  // The schedule never ends, by design: its application stays alive, idle
  // in a sleep that no one ends, until the test process exits. It is kept
  // where the leak checker sees that it is still in use.
  void TearDown() override {
    static auto* still_running = new std::vector<platform::App*>;
    still_running->push_back(app.release());
  }

  void offer_nothing() {
    serve("/latest.json", {204});
    apply_routes();
  }
  void offer_new_version() {
    serve_json("/latest.json", publish("1.2.0"));
    apply_routes();
  }

  // Runs the main thread until `done` holds.
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      backend->pump();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // The schedule sleeps, having asked for exactly `waits` so far.
  bool sleeps_after(const Waits& waits) {
    return pump_until([&] { return clock->sleeping() == 1 && clock->requested() == waits; });
  }
  std::optional<platform::headless::PendingDialog> dialog() {
    if (!pump_until([&] { return backend->dialog_count() > 0; })) return std::nullopt;
    return std::move(backend->take_dialogs().front());
  }
  std::size_t checks() { return server().request_paths().size(); }

  std::shared_ptr<SteppedClock> clock;
};

TEST_F(UpdateScheduleTest, TheFirstCheckComesAfter30SecondsAndEachNextOne6HoursAfterTheLastEnded) {
  offer_nothing();
  start_update_loop(*app);
  ASSERT_TRUE(sleeps_after({30s}));
  EXPECT_EQ(checks(), 0u);

  clock->advance(29s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(clock->sleeping(), 1);
  EXPECT_EQ(checks(), 0u);

  clock->advance(1s);
  ASSERT_TRUE(sleeps_after({30s, 21600s}));
  EXPECT_EQ(checks(), 1u);
  EXPECT_EQ(backend->dialog_count(), 0u);  // a silent check that found nothing says nothing

  clock->advance(21599s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(checks(), 1u);
  clock->advance(1s);
  ASSERT_TRUE(sleeps_after({30s, 21600s, 21600s}));
  EXPECT_EQ(checks(), 2u);
}

TEST_F(UpdateScheduleTest, AManualCheckRunsAtOnceAndTheSilentOneMeetingItEndsQuietly) {
  offer_new_version();
  start_update_loop(*app);
  ASSERT_TRUE(sleeps_after({30s}));

  on_check_updates(*app);
  auto manual = dialog();
  ASSERT_TRUE(manual);
  EXPECT_EQ(checks(), 1u);

  // At the 30-second mark the manual check still holds the busy flag.
  clock->advance(30s);
  ASSERT_TRUE(sleeps_after({30s, 21600s}));
  EXPECT_EQ(checks(), 1u);
  EXPECT_EQ(backend->dialog_count(), 0u);
  manual->on_answer(DialogAnswer::button("Later"));
}

TEST_F(UpdateScheduleTest, TheNextSilentCheckWaitsForTheAnswerToTheLastOnesDialog) {
  offer_new_version();
  start_update_loop(*app);
  ASSERT_TRUE(sleeps_after({30s}));
  clock->advance(30s);
  auto offered = dialog();
  ASSERT_TRUE(offered);

  clock->advance(1h);  // the dialog stays open for an hour
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(clock->requested(), Waits{30s});
  offered->on_answer(DialogAnswer::button("Later"));
  ASSERT_TRUE(sleeps_after({30s, 21600s}));
}

TEST_F(UpdateScheduleTest, AWaitThatFailsIsOverAtOnce) {
  offer_nothing();
  clock->fail_next_sleep();
  start_update_loop(*app);
  ASSERT_TRUE(sleeps_after({30s, 21600s}));  // the clock never moved
  EXPECT_EQ(checks(), 1u);
}

TEST_F(UpdateScheduleTest, EachManualChoiceStartsACheckAndOverlappingOnesEndQuietly) {
  offer_new_version();
  on_check_updates(*app);
  on_check_updates(*app);
  auto first = dialog();
  ASSERT_TRUE(first);
  std::this_thread::sleep_for(100ms);
  backend->pump();
  EXPECT_EQ(backend->dialog_count(), 0u);
  EXPECT_EQ(checks(), 1u);
  first->on_answer(DialogAnswer::button("Later"));
  ASSERT_TRUE(pump_until([&] { return !state->busy; }));
  app->runtime().wait_idle();
}

// What a killed installation left behind goes when the schedule starts, on
// its own task after setup, before the first check and without one.
TEST_F(UpdateScheduleTest, TheScheduleFirstRemovesWhatInterruptedInstallationsLeft) {
  offer_nothing();
  const std::string prefix = std::string("orvel-update-") + testing::kTestIdentifier + "-";
  const auto in_temporary = temporary() / (prefix + "unpack-a1b2c3");
  const auto beside_bundle = applications / ("." + prefix + "previous-d4e5f6");
  testing::write_file(in_temporary / "Contents/MacOS/orvel-doctor", "version 0.9.0");
  testing::write_file(beside_bundle / "current_app/Contents/MacOS/orvel-doctor", "version 0.9.0");

  start_update_loop(*app);
  ASSERT_TRUE(sleeps_after({30s}));
  EXPECT_FALSE(std::filesystem::exists(in_temporary));
  EXPECT_FALSE(std::filesystem::exists(beside_bundle));
  EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
  EXPECT_EQ(checks(), 0u);
  EXPECT_FALSE(state->busy);
}

}  // namespace
}  // namespace orvel::updates
