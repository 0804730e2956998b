// The end side: taking reservations back, the announcement, the result sheets
// and the reveal of the file.
#include <gtest/gtest.h>

#include "downloads/download_fixture.h"

namespace orvel::testing {
namespace {

using platform::DialogAnswer;
using platform::DialogLevel;

// The one URL most tests request and finish, so each finish takes its reservations back.
constexpr const char* kUrl = "https://doctor.orvel.example/reports/q1.pdf";

// Each sheet's message carries this text as a second paragraph after a blank line.
const std::string kSuccessBengali = "ফাইলটি আপনার ডাউনলোড ফোল্ডারে সংরক্ষণ করা হয়েছে।";
const std::string kFailureBengali = "ডাউনলোড সম্পূর্ণ হয়নি। অনুগ্রহ করে আবার চেষ্টা করুন।";

// Adds helpers for a download that ended well and for answering the sheet a result task shows.
class Results : public DownloadFixture {
 protected:
  // A download that was requested, written to its destination by the "webview", and ended well.
  std::filesystem::path saved_download(const std::string& proposed = "report.pdf") {
    // The file is written before the end is reported, because a reveal later checks that the file
    // exists; finish returns the handler's verdict.
    auto destination = request(kUrl, proposed).destination;
    touch(destination);
    EXPECT_TRUE(finish(kUrl, true));
    return destination;
  }

  // Answers the one sheet shown and lets the result task run to its end.
  void answer(const platform::headless::PendingDialog& dialog, DialogAnswer given) {
    dialog.on_answer(std::move(given));
    // settle waits for the result task to finish after the answer, so any reveal it makes is
    // visible to the checks.
    settle();
  }
};

TEST_F(Results, SuccessAnnouncesTheFileThenShowsTheSheetOnItsWindow) {
  // A file already named report.pdf forces the reservation to the numbered name.
  std::filesystem::create_directories(downloads);
  touch(downloads / "report.pdf");
  auto path = saved_download();
  ASSERT_EQ(path, downloads / "report (1).pdf");
  // Announced by the handler itself, before any task could show the sheet.
  EXPECT_EQ(backend->announced_downloads(), std::vector<std::filesystem::path>{path});

  // The sheet is shown from a runtime task, so the test pumps until it appears.
  auto dialogs = wait_for_dialogs(1);
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& dialog = dialogs[0].dialog;
  EXPECT_EQ(dialog.title, "Download complete");
  EXPECT_EQ(dialog.message,
            "\u201Creport (1).pdf\u201D was saved to your Downloads folder.\n\n" + kSuccessBengali);
  EXPECT_EQ(dialog.level, DialogLevel::Info);
  // The second button is the answer that reveals the file.
  EXPECT_EQ(dialog.buttons, (std::pair<std::string, std::string>{"OK", "Show in Finder"}));
  EXPECT_EQ(dialog.parent_label, "main");
  answer(dialogs[0], DialogAnswer::ok());
}

TEST_F(Results, ShowInFinderRevealsTheCanonicalPath) {
  // The Downloads folder reached through a link: the announcement keeps the path
  // as reserved, the reveal resolves it.
  std::filesystem::create_directories(root / "real");
  // Downloads is itself a link to root/real.
  std::filesystem::create_symlink(root / "real", downloads);
  auto path = saved_download();
  EXPECT_EQ(backend->announced_downloads(), std::vector<std::filesystem::path>{downloads / "report.pdf"});

  auto dialogs = wait_for_dialogs(1);
  answer(dialogs[0], DialogAnswer::button("Show in Finder"));
  // root is made canonical too, since the temporary directory path may itself pass through links.
  EXPECT_EQ(backend->revealed_files(),
            std::vector<std::filesystem::path>{std::filesystem::canonical(root) / "real" / "report.pdf"});
}

TEST_F(Results, OtherAnswersRevealNothing) {
  // OK, Cancel and a button labelled OK all differ from the reveal button.
  for (auto given : {DialogAnswer::ok(), DialogAnswer::cancel(), DialogAnswer::button("OK")}) {
    saved_download();
    auto dialogs = wait_for_dialogs(1);
    answer(dialogs[0], given);
  }
  EXPECT_TRUE(backend->revealed_files().empty());
}

TEST_F(Results, AFileGoneBeforeTheAnswerIsNotRevealed) {
  auto path = saved_download();
  auto dialogs = wait_for_dialogs(1);
  // The file is removed after the sheet appears but before it is answered.
  std::filesystem::remove(path);
  answer(dialogs[0], DialogAnswer::button("Show in Finder"));
  EXPECT_TRUE(backend->revealed_files().empty());
}

TEST_F(Results, FailureShowsAWarningWithOneButtonAndAnnouncesNothing) {
  auto destination = request(kUrl, "Q1: sales?.pdf").destination;
  // The handler accepts the end of a failed download as well.
  EXPECT_TRUE(finish(kUrl, false));
  EXPECT_TRUE(backend->announced_downloads().empty());

  auto dialogs = wait_for_dialogs(1);
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& dialog = dialogs[0].dialog;
  EXPECT_EQ(dialog.title, "Download didn\u2019t finish");
  EXPECT_EQ(dialog.message, "\u201CQ1 sales.pdf\u201D could not be saved. Please try again.\n\n" + kFailureBengali);
  EXPECT_EQ(dialog.level, DialogLevel::Warning);
  // No button pair means the warning has a single button.
  EXPECT_EQ(dialog.buttons, std::nullopt);
  EXPECT_EQ(dialog.parent_label, "main");

  // Even a file at the path with a reveal answer is not shown for a failed download.
  touch(destination);
  // A reveal answer does nothing for a failure, even with a file now at the path.
  answer(dialogs[0], DialogAnswer::button("Show in Finder"));
  EXPECT_TRUE(backend->revealed_files().empty());
}

TEST_F(Results, AnUnknownDownloadIsNamedTheFile) {
  // This URL was never reserved, so the sheet falls back to "The file", still offers the reveal
  // button, and nothing is announced or revealed.
  finish("https://doctor.orvel.example/never-requested", true);
  auto success = wait_for_dialogs(1);
  EXPECT_EQ(success[0].dialog.message, "\u201CThe file\u201D was saved to your Downloads folder.\n\n" + kSuccessBengali);
  EXPECT_TRUE(success[0].dialog.buttons.has_value());
  EXPECT_TRUE(backend->announced_downloads().empty());
  answer(success[0], DialogAnswer::button("Show in Finder"));
  EXPECT_TRUE(backend->revealed_files().empty());

  // A refused request reserved nothing, so its end is unknown too.
  ASSERT_FALSE(request("https://evil.example/x.pdf").allowed);
  finish("https://evil.example/x.pdf", false);
  auto failure = wait_for_dialogs(1);
  EXPECT_EQ(failure[0].dialog.message, "\u201CThe file\u201D could not be saved. Please try again.\n\n" + kFailureBengali);
}

// Two requests for the same URL queue two destinations in order.
TEST_F(Results, EndsTakeReservationsBackOldestFirstAndKeepTheEmptyQueue) {
  auto first = request(kUrl, "a.pdf").destination;
  auto second = request(kUrl, "b.pdf").destination;
  touch(first);
  touch(second);
  // However the webview writes the URL, it is matched by its serialisation.
  finish("HTTPS://Doctor.Orvel.example/reports/../reports/q1.pdf", true);
  finish(kUrl, true);
  // The first end, matched after URL serialisation, takes a.pdf back and the second takes b.pdf,
  // oldest first.
  EXPECT_EQ(backend->announced_downloads(), (std::vector<std::filesystem::path>{first, second}));

  auto dialogs = wait_for_dialogs(2);
  // The two sheets may appear in either order, hence the comparison as a set.
  ASSERT_EQ(dialogs.size(), 2u);  // each end gets its own sheet
  std::set<std::string> messages{dialogs[0].dialog.message, dialogs[1].dialog.message};
  EXPECT_TRUE(messages.count("\u201Ca.pdf\u201D was saved to your Downloads folder.\n\n" + kSuccessBengali));
  EXPECT_TRUE(messages.count("\u201Cb.pdf\u201D was saved to your Downloads folder.\n\n" + kSuccessBengali));

  auto pending = shell->pending_downloads.get();
  ASSERT_EQ(pending.count(kUrl), 1u);
  // The URL stays in the map with an empty queue instead of being erased.
  EXPECT_TRUE(pending.at(kUrl).empty());
  // Answered without settling here; TearDown's settle waits for the remaining tasks.
  for (auto& dialog : dialogs) dialog.on_answer(DialogAnswer::ok());
}

TEST_F(Results, APathFromTheWebviewWinsButTheReservationIsStillTakenBack) {
  request(kUrl, "reserved.pdf");
  auto elsewhere = root / "elsewhere.pdf";
  touch(elsewhere);
  // The webview's own path is what gets announced, named in the sheet and revealed in place of the
  // reserved one.
  finish(kUrl, true, elsewhere);
  EXPECT_EQ(backend->announced_downloads(), std::vector<std::filesystem::path>{elsewhere});
  // The reserved destination is still taken off the queue.
  EXPECT_TRUE(shell->pending_downloads.get().at(kUrl).empty());
  auto dialogs = wait_for_dialogs(1);
  EXPECT_NE(dialogs[0].dialog.message.find("\u201Celsewhere.pdf\u201D"), std::string::npos);
  answer(dialogs[0], DialogAnswer::button("Show in Finder"));
  EXPECT_EQ(backend->revealed_files(), std::vector<std::filesystem::path>{std::filesystem::canonical(elsewhere)});
}

TEST_F(Results, AClosedWindowGetsNothingButItsReservationIsTakenBack) {
  auto popup = open_window("portal-1");
  auto destination = request(kUrl, "report.pdf", popup.get()).destination;
  touch(destination);
  // The popup is closed before its download's end is reported.
  ASSERT_TRUE(popup->close().ok());
  EXPECT_TRUE(finish(kUrl, true, std::nullopt, popup.get()));
  // settle lets any result task run; the checks then show no sheet and no announcement came from
  // it.
  settle();
  EXPECT_EQ(backend->dialog_count(), 0u);
  EXPECT_TRUE(backend->announced_downloads().empty());
  EXPECT_TRUE(shell->pending_downloads.get().at(kUrl).empty());
}

TEST_F(Results, TheSheetGoesToTheWindowThatDownloaded) {
  auto popup = open_window("document-3");
  request(kUrl, "report.pdf", popup.get());
  finish(kUrl, false, std::nullopt, popup.get());
  auto dialogs = wait_for_dialogs(1);
  // The sheet is parented to the window that reported the end rather than to main.
  EXPECT_EQ(dialogs[0].dialog.parent_label, "document-3");
  answer(dialogs[0], DialogAnswer::ok());
}

}  // namespace
}  // namespace orvel::testing
