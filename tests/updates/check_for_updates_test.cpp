// One update check as the user meets it: the dialogs and their texts, the
// consent rules, the declined version and the busy flag.
#include "updates/check_for_updates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "updates/app_fixture.h"
#include "updates/update_texts.h"

// Memory exhausted, on demand: while armed, every single allocation of at
// least this many bytes fails as it would when memory runs out. The rest of
// this test program allocates as usual.
namespace {
std::atomic<std::size_t> fail_allocations_from{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size) {
  if (size >= fail_allocations_from.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace orvel::updates {
namespace {

using nlohmann::json;
using platform::DialogAnswer;
using platform::DialogLevel;

const std::string kUpToDate = "Orvel Doctor 1.0.0 is the latest version.\n\nআপনি সর্বশেষ সংস্করণ ব্যবহার করছেন।";
const std::string kCheckFailed =
    "Check your internet connection and try again.\n\nআপডেট যাচাই করা যায়নি। ইন্টারনেট সংযোগ দেখে আবার চেষ্টা করুন।";
const std::string kNotInstalled =
    "Orvel Doctor 1.0.0 keeps working. Please try again later.\n\n"
    "আপডেট ইনস্টল করা যায়নি। বর্তমান সংস্করণটি চালু থাকবে; পরে আবার চেষ্টা করুন।";

std::string new_version(std::string_view offered, std::string_view notes_part) {
  return "Orvel Doctor " + std::string(offered) + " is available \u2014 you have 1.0.0." + std::string(notes_part) +
         "\n\nThe app restarts to finish; the portal keeps your sign-in."
         "\n\nনতুন সংস্করণ এসেছে। আপডেট শেষ করতে অ্যাপটি আবার চালু হবে।";
}

class CheckForUpdatesTest : public testing::UpdateAppTest {
 protected:
  void SetUp() override {
    UpdateAppTest::SetUp();
    if (IsSkipped()) return;
    build_app({server().url("/latest.json")});
  }

  void offer(const std::string& version, std::optional<std::string> notes = std::nullopt) {
    routes.clear();
    json manifest = publish(version);
    manifest["notes"] = notes ? json(*notes) : json(nullptr);
    serve_json("/latest.json", manifest);
  }
  void offer_nothing() {
    routes.clear();
    serve("/latest.json", {204});
  }

  // Runs a check to its first dialog; none when it ends without one.
  std::optional<platform::headless::PendingDialog> check_until_dialog(bool interactive) {
    current = start_check(interactive);
    return next_dialog(current);
  }

  std::shared_future<void> current;
};

TEST_F(CheckForUpdatesTest, AManualCheckSaysWhenTheProgramIsUpToDate) {
  open_main_window();
  offer_nothing();
  auto dialog = check_until_dialog(true);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->dialog.title, "You\u2019re up to date");
  EXPECT_EQ(dialog->dialog.message, kUpToDate);
  EXPECT_EQ(dialog->dialog.level, DialogLevel::Info);
  EXPECT_FALSE(dialog->dialog.buttons);
  EXPECT_EQ(dialog->dialog.parent_label, "main");
  EXPECT_TRUE(state->busy);  // held until the dialog is answered
  dialog->on_answer(DialogAnswer::ok());
  EXPECT_TRUE(finishes(current));
  EXPECT_FALSE(state->busy);
}

TEST_F(CheckForUpdatesTest, SilentChecksShowNeitherFailuresNorThatNothingIsNew) {
  offer_nothing();
  EXPECT_FALSE(check_until_dialog(false));
  routes.clear();  // the feed answers 404 everywhere: the check fails
  EXPECT_FALSE(check_until_dialog(false));
  EXPECT_FALSE(state->busy);
}

TEST_F(CheckForUpdatesTest, AFailedManualCheckClearsBusyBeforeItsDialogSoAnotherCheckRuns) {
  auto failed = check_until_dialog(true);  // 404: no manifest anywhere
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->dialog.title, "Couldn\u2019t check for updates");
  EXPECT_EQ(failed->dialog.message, kCheckFailed);
  EXPECT_EQ(failed->dialog.level, DialogLevel::Warning);
  EXPECT_FALSE(failed->dialog.parent_label);  // no main window: free-standing
  EXPECT_FALSE(state->busy);

  // While that dialog is still open, a second manual check runs normally.
  offer_nothing();
  auto first = current;
  auto second = check_until_dialog(true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->dialog.title, "You\u2019re up to date");
  second->on_answer(DialogAnswer::ok());
  failed->on_answer(DialogAnswer::ok());
  EXPECT_TRUE(finishes(first));
  EXPECT_TRUE(finishes(current));
}

TEST_F(CheckForUpdatesTest, OffersANewVersionAndRemembersItWhenDeclined) {
  open_main_window();
  offer("v1.2.0", "Faster start");
  auto dialog = check_until_dialog(false);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->dialog.title, "A new version is available");
  EXPECT_EQ(dialog->dialog.message, new_version("1.2.0", "\n\nFaster start"));  // shown without the "v"
  EXPECT_EQ(dialog->dialog.level, DialogLevel::Info);
  EXPECT_EQ(dialog->dialog.buttons, (std::pair<std::string, std::string>{"Update and Restart", "Later"}));
  EXPECT_EQ(dialog->dialog.parent_label, "main");
  dialog->on_answer(DialogAnswer::button("Later"));
  EXPECT_TRUE(finishes(current));
  EXPECT_EQ(state->declined_version.get(), "1.2.0");
  EXPECT_FALSE(state->busy);

  // Silent checks no longer offer it; a manual one does, and a newer release is offered again.
  EXPECT_FALSE(check_until_dialog(false));
  auto manual = check_until_dialog(true);
  ASSERT_TRUE(manual);
  EXPECT_EQ(manual->dialog.title, "A new version is available");
  manual->on_answer(DialogAnswer::cancel());  // the alert ended without a button: declined too
  EXPECT_TRUE(finishes(current));

  offer("1.3.0");
  auto newer = check_until_dialog(false);
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->dialog.message, new_version("1.3.0", ""));
  newer->on_answer(DialogAnswer::button("Later"));
  EXPECT_TRUE(finishes(current));
  EXPECT_EQ(state->declined_version.get(), "1.3.0");
}

TEST_F(CheckForUpdatesTest, ReleaseNotesStandBetweenTheFirstParagraphAndTheRestart) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, ""},
      {"", ""},
      {" \n\t\u00A0\u3000", ""},  // only white space, Unicode's included
      {"  Fixes printing.\n", "\n\n  Fixes printing.\n"},  // shown unchanged
  };
  for (const auto& [notes, part] : cases) {
    SCOPED_TRACE(notes.value_or("(none)"));
    offer("1.2.0", notes);
    auto dialog = check_until_dialog(true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->dialog.message, new_version("1.2.0", part));
    dialog->on_answer(DialogAnswer::button("Later"));
    EXPECT_TRUE(finishes(current));
  }
}

TEST_F(CheckForUpdatesTest, AFailedInstallationIsToldInBothKindsOfCheck) {
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "manual" : "silent");
    offer("1.2.0");
    routes.erase(routes.begin());  // the archive is gone: the download answers 404
    auto offered = check_until_dialog(interactive);
    ASSERT_TRUE(offered);
    // A plain OK counts as consent as well as the button's own label.
    offered->on_answer(interactive ? DialogAnswer::ok() : DialogAnswer::button("Update and Restart"));
    auto failed = next_dialog(current);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->dialog.title, "The update was not installed");
    EXPECT_EQ(failed->dialog.message, kNotInstalled);
    EXPECT_EQ(failed->dialog.level, DialogLevel::Warning);
    EXPECT_TRUE(state->busy);
    failed->on_answer(DialogAnswer::ok());
    EXPECT_TRUE(finishes(current));
    EXPECT_FALSE(state->busy);
    EXPECT_FALSE(state->declined_version.get());
    EXPECT_EQ(testing::read_file(executable()), "version 1.0.0");
  }
}

TEST_F(CheckForUpdatesTest, ACheckStartedWhileAnotherRunsDoesNothing) {
  offer("1.2.0");
  auto silent = check_until_dialog(false);
  ASSERT_TRUE(silent);
  auto silent_check = current;

  server().clear_requests();
  auto manual = start_check(true);
  EXPECT_TRUE(finishes(manual));
  EXPECT_EQ(backend->dialog_count(), 0u);
  EXPECT_TRUE(server().requests().empty());
  EXPECT_TRUE(state->busy);
  EXPECT_FALSE(is_ready(silent_check));  // the first dialog is still waiting

  silent->on_answer(DialogAnswer::button("Later"));
  EXPECT_TRUE(finishes(silent_check));
}

TEST_F(CheckForUpdatesTest, AnUnusableUpdaterSectionFailsTheCheck) {
  app.reset();
  routes.clear();
  build_app({});  // no endpoints
  auto dialog = check_until_dialog(true);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->dialog.title, "Couldn\u2019t check for updates");
  dialog->on_answer(DialogAnswer::ok());
  EXPECT_TRUE(finishes(current));
}

// A check that runs out of memory ends with that failure, and the busy flag
// goes with it: later checks, silent or from the menu, run as before.
TEST_F(CheckForUpdatesTest, ACheckThatRunsOutOfMemoryLeavesLaterChecksFree) {
  json manifest = publish("1.2.0");
  manifest["notes"] = std::string(600 << 10, 'n');  // read into memory as it arrives
  const auto served = folder / "large.json";
  testing::write_file(served, manifest.dump());
  serve("/latest.json", {200, "", served.string()});
  std::shared_future<void> failed;
  {
    struct Disarm {
      ~Disarm() { fail_allocations_from = std::numeric_limits<std::size_t>::max(); }
    } disarm;
    fail_allocations_from = 256 << 10;
    failed = start_check(false);
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }
  EXPECT_THROW(failed.get(), std::bad_alloc);
  EXPECT_FALSE(state->busy);

  offer_nothing();
  auto later = check_until_dialog(true);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->dialog.title, "You\u2019re up to date");
  later->on_answer(DialogAnswer::ok());
  EXPECT_TRUE(finishes(current));
}

}  // namespace
}  // namespace orvel::updates
