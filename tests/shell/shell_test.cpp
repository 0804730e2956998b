/*
 * Checks Shell's state right after construction, and that next_window_number gives distinct
 * numbers starting at 1 under concurrent calls from many threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace orvel {
namespace {

// Builds a Shell from one flavour, a catalogue holding only that flavour, an empty navigation
// policy, and the app version "1.0.0".
Shell make_shell() {
  catalogue::Flavour flavour{"doctor", "Orvel Doctor", "health.orvel.desktop.doctor", "https://doctor.orvel.health/",
                             {"https://doctor.orvel.health"}, {}};
  catalogue::Catalogue catalogue;
  catalogue.flavours = {flavour};
  return Shell(flavour, catalogue, navigation::NavigationPolicy{}, "https://doctor.orvel.health", "/", "1.0.0");
}

TEST(Shell, StartsEmpty) {
  Shell shell = make_shell();
  EXPECT_EQ(shell.window_counter.load(), 0u);
  EXPECT_EQ(shell.zoom.get(), 1.0);
  EXPECT_FALSE(shell.last_external_open.get().has_value());
  EXPECT_EQ(shell.autostart_item.get(), nullptr);
  EXPECT_TRUE(shell.pending_downloads.get().empty());
  EXPECT_EQ(shell.selected_flavour.productName, "Orvel Doctor");
  EXPECT_EQ(shell.app_version, "1.0.0");
}

// The first call returns 1. Then 8 threads × 2000 calls = 16000 more numbers must be exactly 2
// through 16001, each appearing once, with each thread seeing its own numbers increase.
TEST(Shell, WindowNumbersAreUniqueAcrossThreadsAndStartAtOne) {
  Shell shell = make_shell();
  EXPECT_EQ(shell.next_window_number(), 1u);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<std::uint64_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) taken[t].push_back(shell.next_window_number());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (auto& numbers : taken) {
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));  // each handler sees them grow
    all.insert(numbers.begin(), numbers.end());
  }
  // A set size equal to the call count means no number was given out twice.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(*all.begin(), 2u);
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint64_t>(kThreads * kPerThread + 1));
}

}  // namespace
}  // namespace orvel
