/*
 * Tests the repeat guard and the launching of external links. `claim_external_open` keeps the last
 * URL it accepted and the instant it accepted it in a slot on the shell, and refuses the same URL
 * text for the next 2000 ms without renewing that instant. `open_externally` passes each claim
 * through a launcher whose argument prefix comes before the URL. In these tests the launcher is a
 * recording script, so the test can see its arguments, its standard streams and the file
 * descriptors it inherited. `FakeClock` supplies the instants, so no test waits on real time.
 */
#include "navigation/external_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "navigation/fake_clock.h"
#include "navigation/launcher_script.h"
#include "navigation/test_policy.h"
#include "platform/spawn.h"

namespace orvel::navigation {
namespace {

using namespace std::chrono_literals;

// A shell built on the navigation test policy, with the portal origin that policy allows.
std::shared_ptr<Shell> make_shell() {
  return std::make_shared<Shell>(testing::test_flavour(), testing::test_catalogue(), testing::test_policy(),
                                 "https://doctor.orvel.example", "/", "1.0.0");
}

// One call to the guard: the URL, its time after the clock's start, and whether the guard should
// accept it.
struct Attempt {
  const char* url;
  std::chrono::milliseconds at;
  bool opened;
};

TEST(RepeatGuard, IgnoresTheSameUrlWithinTwoWholeSeconds) {
  const char* a = "https://elsewhere.example/a";
  const char* b = "https://elsewhere.example/b";
  // The window is half-open: 1999 ms is refused and 2000 ms is accepted. In the renewal row, 1500
  // is refused and 2500 opens because 2500 − 0 ≥ 2000. 4000 is refused because 4000 − 2500 = 1500,
  // and 4500 opens. A different URL takes over the slot, and URLs whose text differs in query,
  // fragment or even a bare "?" count as different.
  const std::vector<std::vector<Attempt>> sequences = {
      {{a, 0ms, true}, {a, 1900ms, false}},
      {{a, 0ms, true}, {a, 1999ms, false}},
      {{a, 0ms, true}, {a, 2000ms, true}},
      {{a, 0ms, true}, {a, 0ms, false}},
      // the ignored call does not renew the instant
      {{a, 0ms, true}, {a, 1500ms, false}, {a, 2500ms, true}, {a, 4000ms, false}, {a, 4500ms, true}},
      // one slot for the last link only
      {{a, 0ms, true}, {b, 300ms, true}, {a, 600ms, true}},
      {{"https://elsewhere.example/a?x=1", 0ms, true}, {"https://elsewhere.example/a?x=2", 100ms, true}},
      {{"https://elsewhere.example/a#one", 0ms, true}, {"https://elsewhere.example/a#two", 100ms, true}},
      {{"https://elsewhere.example/a", 0ms, true}, {"https://elsewhere.example/a?", 100ms, true}},
  };
  // Only `at` is used, so the clock never moves. A fresh shell for each sequence keeps one slot
  // from carrying over to the next.
  const testing::FakeClock clock;
  for (const auto& sequence : sequences) {
    auto shell = make_shell();
    for (const auto& attempt : sequence) {
      EXPECT_EQ(claim_external_open(*shell, attempt.url, clock.at(attempt.at)), attempt.opened)
          << attempt.url << " at " << attempt.at.count() << " ms";
    }
  }
}

TEST(RepeatGuard, SlotHoldsTheLastOpenedLinkAndItsInstant) {
  auto shell = make_shell();
  const testing::FakeClock clock;
  EXPECT_FALSE(shell->last_external_open.get().has_value());

  ASSERT_TRUE(claim_external_open(*shell, "mailto:help@orvel.example", clock.at(0ms)));
  // The refused claim leaves the slot holding the first instant.
  ASSERT_FALSE(claim_external_open(*shell, "mailto:help@orvel.example", clock.at(1500ms)));
  auto last = shell->last_external_open.get();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->url, "mailto:help@orvel.example");
  EXPECT_EQ(last->at, clock.at(0ms));
}

// The opener is named by absolute path, so the program that runs does not depend on PATH.
TEST(SystemLauncher, IsTheAbsoluteOpenerOfThePlatform) {
#ifdef __APPLE__
  EXPECT_EQ(ExternalLauncher::system().argv_prefix, (std::vector<std::string>{"/usr/bin/open", "--"}));
#else
  EXPECT_EQ(ExternalLauncher::system().argv_prefix, std::vector<std::string>{"/usr/bin/xdg-open"});
#endif
}

TEST(OpenExternally, RunsTheLauncherWithTheUrlAsOneArgumentAndNullStreams) {
  testing::LauncherScript launcher;
  // A descriptor the shell holds open must not reach the launcher (nor the browser it starts).
  int held[2];
  // Two descriptors open in the test process. The script writes an "inherited" line for each one
  // it finds open in itself, and the expected record below has no such line.
  ASSERT_EQ(pipe(held), 0);
  launcher.watch_fds({held[0], held[1]});

  auto shell = make_shell();
  testing::FakeClock clock;
  // Characters a shell would act on pass through untouched: no shell is involved.
  auto url = url::Url::parse("https://elsewhere.example/a b?q=$(touch x);`id`&r='1'|2").value();
  // The prefix is the script plus "--", so the record starts with "arg --" and the whole href
  // follows as one argument, spaces and shell characters included.
  open_externally(*shell, clock, url, ExternalLauncher{{launcher.path().string(), "--"}});

  // Records appear only once the script finishes, so the test polls for them. The pipe is closed
  // only afterwards, so it stays open for the whole launch.
  auto runs = launcher.wait_for_runs(1);
  close(held[0]);
  close(held[1]);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"arg --", "arg " + url.href(), "stdin /dev/null", "stdout /dev/null",
                                               "stderr /dev/null"}));
  EXPECT_EQ(shell->last_external_open.get()->url, url.href());
}

// Calls run at 0 ms (a opens), 1900 ms (a is refused, b opens and takes the slot) and 2100 ms (the
// slot holds b, so a opens again), which gives three runs.
TEST(OpenExternally, RepeatWithinTwoSecondsStartsNoSecondLauncher) {
  testing::LauncherScript launcher;
  auto shell = make_shell();
  testing::FakeClock clock;
  // With no "--" in the prefix, each record's first line is the URL argument.
  ExternalLauncher stand_in{{launcher.path().string()}};
  auto a = url::Url::parse("tel:+8801700000000").value();
  auto b = url::Url::parse("sms:+8801700000000").value();

  open_externally(*shell, clock, a, stand_in);
  clock.set(1900ms);
  open_externally(*shell, clock, a, stand_in);
  open_externally(*shell, clock, b, stand_in);
  clock.set(2100ms);
  open_externally(*shell, clock, a, stand_in);

  auto runs = launcher.wait_for_runs(3);
  std::vector<std::string> opened;
  for (const auto& run : runs) opened.push_back(run.at(0));
  // Records are read through a directory iterator, whose order is unspecified, so the URLs are
  // sorted before comparing.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"arg sms:+8801700000000", "arg tel:+8801700000000",
                                              "arg tel:+8801700000000"}));
}

// A program that starts gives its exit status, here 7. A missing program, a bare name that would
// need a PATH lookup, and an empty argument list each give an error.
TEST(RunSilently, ReportsExitStatusAndFailureToStart) {
  auto status = platform::run_silently({"/bin/sh", "-c", "exit 7"});
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(*status, 7);

  auto missing = platform::run_silently({"/nonexistent/launcher", "https://example.org/"});
  EXPECT_FALSE(missing.ok());

  // Named by path only: a bare name is not looked up on PATH.
  EXPECT_FALSE(platform::run_silently({"sh", "-c", "exit 0"}).ok());
  EXPECT_FALSE(platform::run_silently({}).ok());
}

}  // namespace
}  // namespace orvel::navigation
