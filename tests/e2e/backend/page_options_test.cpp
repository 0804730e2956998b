// The page options of a window and the operating system's services behind the
// window layer.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "gtk_fixture.h"
#include "local_http_server.h"

namespace orvel::testing {
namespace {

using platform::FirstUrl;
using platform::WindowSpec;

class PageOptionsTest : public GtkWindowTest {
 protected:
  // The page copies on its own as it loads, with no user gesture behind it.
  void SetUp() override {
    // The script runs while the page loads, so execCommand('copy') has no user gesture behind it.
    // Its result is stored as the string "true" or "false".
    server.route("/page", html_page("<!doctype html><p id=t>text to copy</p><script>"
                                    "getSelection().selectAllChildren(document.getElementById('t'));"
                                    "window.copied = String(document.execCommand('copy'));</script>"));
  }
  // clipboard and native_drops go straight into the spec's clipboard_access and
  // native_drop_handling fields.
  std::shared_ptr<platform::gtk::GtkWebWindow> open_page(std::string label, bool clipboard, bool native_drops) {
    WindowSpec spec;
    spec.label = std::move(label);
    spec.first_url = FirstUrl{FirstUrl::Kind::External, server.url("/page")};
    spec.clipboard_access = clipboard;
    spec.native_drop_handling = native_drops;
    return open(std::move(spec));
  }
  LocalHttpServer server;
};

TEST_F(PageOptionsTest, ClipboardAccessIsGrantedOnlyWhenRequested) {
  const char* copy = "window.copied";
  auto granted = open_page("granted", true, false);
  ASSERT_TRUE(granted);
  EXPECT_EQ(evaluate(granted->web_view(), copy), "true");
  auto refused = open_page("refused", false, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(evaluate(refused->web_view(), copy), "false");
}

TEST_F(PageOptionsTest, DroppedFilesReachThePageOnlyWithoutTheLayersOwnDropHandling) {
  auto page_takes_drops = open_page("page-drops", true, false);
  auto layer_takes_drops = open_page("layer-drops", false, true);
  ASSERT_TRUE(page_takes_drops && layer_takes_drops);
  // A target list on the web view means the page takes drops itself; with the layer's own drop
  // handling, the web view has none.
  EXPECT_NE(gtk_drag_dest_get_target_list(GTK_WIDGET(page_takes_drops->web_view())), nullptr);
  EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(layer_takes_drops->web_view())), nullptr);
}

TEST_F(PageOptionsTest, PrintOpensThePrintDialogOnTheWindow) {
  auto window = open_page("printing", false, false);
  ASSERT_TRUE(window);
  // The dialog runs modally inside print(); it is cancelled from the main loop.
  struct Seen {
    GtkWindow* parent = nullptr;
    bool found = false;
  } seen;
  // Every 50 ms, this callback looks for a visible GtkPrintUnixDialog, records the window it is
  // transient for and cancels it. It keeps running until it is removed after print() returns.
  guint watch = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto& seen = *static_cast<Seen*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* t = toplevels; t; t = t->next) {
          if (std::string(G_OBJECT_TYPE_NAME(t->data)) == "GtkPrintUnixDialog" && gtk_widget_get_visible(GTK_WIDGET(t->data))) {
            seen.found = true;
            seen.parent = gtk_window_get_transient_for(GTK_WINDOW(t->data));
            gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_CANCEL);
          }
        }
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  // print() returns only after the modal dialog has been answered, which the timer above does.
  EXPECT_TRUE(window->print());
  g_source_remove(watch);
  EXPECT_TRUE(seen.found);
  EXPECT_EQ(seen.parent, window->gtk_window());
}

TEST_F(PageOptionsTest, MonitorsInPhysicalPixels) {
  auto monitors = backend().monitors();
  ASSERT_EQ(monitors.size(), 1u);
  // The expected values describe a single 1920x1200 monitor at scale 1 in the test display.
  EXPECT_EQ(monitors[0].position, (platform::PhysicalPosition{0, 0}));
  EXPECT_EQ(monitors[0].size, (platform::PhysicalSize{1920, 1200}));
  EXPECT_EQ(monitors[0].scale_factor, 1.0);
}

TEST_F(PageOptionsTest, AFinishedDownloadJoinsTheRecentlyUsedFiles) {
  // The process id in the file name keeps parallel test runs from sharing a file.
  auto file = std::filesystem::path(::testing::TempDir()) / ("announced-" + std::to_string(::getpid()) + ".pdf");
  { std::ofstream(file) << "pdf"; }
  // The inner scope closed the stream, so the file is written before it is announced.
  backend().announce_download_finished(file);
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  // The recent files list is updated asynchronously, so the test polls for the file's URI.
  EXPECT_TRUE(pump_until([&] { return gtk_recent_manager_has_item(gtk_recent_manager_get_default(), uri); }));
  g_free(uri);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace orvel::testing
