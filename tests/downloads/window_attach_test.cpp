// Every kind of window downloads through the same handler.
#include <gtest/gtest.h>

#include "downloads/download_fixture.h"
#include "windows/document_window.h"
#include "windows/portal_window.h"

namespace orvel::testing {
namespace {

using WindowKinds = DownloadFixture;

// Each pass builds a portal window under the label, starts a download from it and expects it to be
// allowed into the downloads folder under the suggested name: "portal-7" gives downloads /
// "portal-7.pdf".
TEST_F(WindowKinds, PortalWindowsAndPopupsDownloadIntoTheDownloadsFolder) {
  ASSERT_TRUE(window->close().ok());  // the fixture's stand-in for the main window
  for (const char* label : {"main", "portal-7"}) {
    auto spec = windows::build_portal_window(*app, shell, label, platform::FirstUrl::app("index.html"), 800, 600,
                                             400, 300);
    ASSERT_TRUE(app->build_window(std::move(spec)).ok());
    auto result = request("https://doctor.orvel.example/r.pdf", std::string(label) + ".pdf",
                          backend->window(label).get());
    EXPECT_TRUE(result.allowed) << label;
    EXPECT_EQ(result.destination, downloads / (std::string(label) + ".pdf"));
  }
}

TEST_F(WindowKinds, DocumentWindowsDownloadTheirDocumentAndShowTheResultOnThemselves) {
  const std::string document = "https://storage.orvel-files.example/storage/v1/object/sign/rx.pdf?token=abc";
  windows::open_document_window(*app, shell, url::Url::parse(document).value());
  // The window appears only as the backend runs, so the loop is pumped until the first document
  // window, "document-1", exists.
  backend->pump_until([&] { return backend->window("document-1") != nullptr; });
  auto window = backend->window("document-1");
  ASSERT_NE(window, nullptr);

  auto result = request(document, "rx.pdf", window.get());
  EXPECT_TRUE(result.allowed);
  // The file is created at the chosen destination before the download is reported finished with
  // success.
  touch(result.destination);
  finish(document, true, std::nullopt, window.get());
  auto dialogs = wait_for_dialogs(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].dialog.parent_label, "document-1");
  // Answering the dialog completes its pending answer before the test ends.
  dialogs[0].on_answer(platform::DialogAnswer::ok());
}

}  // namespace
}  // namespace orvel::testing
