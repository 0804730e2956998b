// Windows whose page process ends unexpectedly come back by themselves, once
// within a short time.
#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "windows/headless_shell.h"
#include "windows/page_process_recovery.h"

namespace orvel::windows {
namespace {

using namespace std::chrono_literals;
using Recovery = testing::HeadlessShell;

constexpr const char* kDocument = "https://storage.orvel-files.example/storage/v1/object/sign/rx/42.pdf?token=t";

TEST_F(Recovery, APortalPageGoesThroughReloadsProbeAndAQuickRepeatWaitsForTheUser) {
  auto main = open_main_window();
  const auto page = parse("https://doctor.orvel.example/patients?id=7#notes");
  ASSERT_TRUE(main->navigate(page));

  main->end_page_process();
  ASSERT_EQ(main->script_pages().size(), 1u);
  EXPECT_EQ(main->script_pages()[0].address, page);
  EXPECT_EQ(main->script_pages()[0].script,
            launcher::probe_script(launcher::offline_launcher_url(shell->portal_origin, "Orvel Doctor", page)));
  EXPECT_EQ(main->reload_count(), 0);

  // Again within the repeat time: the card that waits, for the same page, and no probe.
  clock->sleep_for(kPageProcessRepeat - 1ms);
  main->end_page_process();
  EXPECT_EQ(main->script_pages().size(), 1u);
  ASSERT_EQ(main->loaded_urls().size(), 1u);
  EXPECT_EQ(main->loaded_urls()[0], launcher::held_launcher_url(shell->portal_origin, "Orvel Doctor",
                                                                "/patients?id=7#notes"));
  EXPECT_TRUE(main->loaded_urls()[0].href().ends_with("&mode=held"));

  // The card's own process ending soon after keeps the card and its path.
  clock->sleep_for(2s);
  main->end_page_process();
  ASSERT_EQ(main->loaded_urls().size(), 2u);
  EXPECT_EQ(main->loaded_urls()[1], main->loaded_urls()[0]);

  // Counted from the last end, a quiet spell lets the next end come back by itself.
  ASSERT_TRUE(main->navigate(page));
  clock->sleep_for(kPageProcessRepeat);
  main->end_page_process();
  EXPECT_EQ(main->script_pages().size(), 2u);
  EXPECT_EQ(main->loaded_urls().size(), 2u);
}

TEST_F(Recovery, ThePagesOfThePortalWindowThatAreNotThePortalReloadPlainly) {
  auto main = open_main_window();
  const auto card = launcher::offline_launcher_url(shell->portal_origin, "Orvel Doctor",
                                                   parse("https://doctor.orvel.example/rx?id=2"));
  ASSERT_TRUE(main->navigate(card));
  main->end_page_process();
  EXPECT_EQ(main->reload_count(), 1);
  EXPECT_TRUE(main->script_pages().empty());

  clock->sleep_for(1s);
  main->end_page_process();
  ASSERT_EQ(main->loaded_urls().size(), 1u);
  EXPECT_EQ(main->loaded_urls()[0], launcher::held_launcher_url(shell->portal_origin, "Orvel Doctor", "/rx?id=2"));

  // A popup that never showed a page holds the start path.
  ASSERT_TRUE(main->request_new_window(parse("https://doctor.orvel.example/print")));
  auto popup = backend->window("portal-1");
  ASSERT_TRUE(popup);
  popup->set_current_url(std::nullopt);
  popup->end_page_process();
  EXPECT_EQ(popup->reload_count(), 1);
  popup->end_page_process();
  ASSERT_EQ(popup->loaded_urls().size(), 1u);
  EXPECT_EQ(popup->loaded_urls()[0], launcher::held_launcher_url(shell->portal_origin, "Orvel Doctor", "/"));
}

TEST_F(Recovery, ADocumentReloadsOnceAndAQuickRepeatStaysAsItIs) {
  auto main = open_main_window();
  EXPECT_FALSE(main->navigate(parse(kDocument)));
  auto document = wait_for_window("document-1");
  ASSERT_TRUE(document);

  document->end_page_process();
  EXPECT_EQ(document->reload_count(), 1);
  clock->sleep_for(10s);
  document->end_page_process();
  EXPECT_EQ(document->reload_count(), 1);
  EXPECT_TRUE(document->loaded_urls().empty());
  EXPECT_TRUE(document->script_pages().empty());

  clock->sleep_for(kPageProcessRepeat);
  document->end_page_process();
  EXPECT_EQ(document->reload_count(), 2);
}

}  // namespace
}  // namespace orvel::windows
