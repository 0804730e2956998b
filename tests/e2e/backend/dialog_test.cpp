// Message dialogs: modal, attached to their parent, answered by the button pressed
// or with Cancel for any other ending.
#include "gtk_fixture.h"

namespace orvel::testing {
namespace {

using platform::DialogAnswer;
using platform::DialogLevel;
using platform::MessageDialog;

// Looks through every toplevel window and returns the last visible message dialog found, or null
// when none is shown.
GtkMessageDialog* shown_dialog() {
  GtkMessageDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) {
      found = GTK_MESSAGE_DIALOG(t->data);
    }
  }
  // Only the list is freed; gtk_window_list_toplevels does not add references to the windows in
  // it.
  g_list_free(toplevels);
  return found;
}

class DialogTest : public GtkWindowTest {
 protected:
  // Opens a blank window labelled "parent", the label that the dialogs below name as their parent.
  std::shared_ptr<platform::gtk::GtkWebWindow> parent() {
    platform::WindowSpec spec;
    spec.label = "parent";
    spec.first_url = {platform::FirstUrl::Kind::External, "about:blank"};
    return open(std::move(spec));
  }
  // Shows the dialog, lets `end` end it, and returns the answer.
  DialogAnswer answer(MessageDialog dialog, const std::function<void(GtkMessageDialog*)>& end) {
    auto future = app().show_dialog(std::move(dialog));
    GtkMessageDialog* widget = nullptr;
    // show_dialog answers through a future, so the loop is pumped until the dialog widget is
    // actually shown.
    EXPECT_TRUE(pump_until([&] { return (widget = shown_dialog()) != nullptr; }));
    // If no dialog appears, an answer labelled "no dialog" is returned, so the caller's checks
    // fail rather than touch a null widget.
    if (!widget) return DialogAnswer::button("no dialog");
    shown = widget;
    end(widget);
    // wait_for(0s) only polls; once it reports ready, get returns at once.
    EXPECT_TRUE(pump_until([&] { return future.wait_for(0s) == std::future_status::ready; }));
    return future.get();
  }
  GtkMessageDialog* shown = nullptr;
};

// Two buttons, OK then "Show in Finder", with a Bengali second paragraph to check that non-ASCII
// text reaches the widget unchanged.
MessageDialog two_buttons(std::optional<std::string> parent_label) {
  return {"Download complete", "“report.pdf” was saved.\n\nফাইলটি সংরক্ষণ করা হয়েছে।", DialogLevel::Info,
          std::pair<std::string, std::string>{"OK", "Show in Finder"}, std::move(parent_label)};
}

TEST_F(DialogTest, AnOwnButtonAnswersWithItsLabel) {
  auto window = parent();
  ASSERT_TRUE(window);
  bool checked = false;
  auto second = answer(two_buttons("parent"), [&](GtkMessageDialog* dialog) {
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window->gtk_window());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Download complete");
    gchar* secondary = nullptr;
    g_object_get(dialog, "secondary-text", &secondary, nullptr);
    EXPECT_STREQ(secondary, "“report.pdf” was saved.\n\nফাইলটি সংরক্ষণ করা হয়েছে।");
    g_free(secondary);
    GtkMessageType type;
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_INFO);
    checked = true;
    // Response 2 is the second button, so the answer carries the label "Show in Finder".
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 2)));
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(second.kind, DialogAnswer::Kind::Button);
  EXPECT_EQ(second.label, "Show in Finder");

  auto first = answer(two_buttons("parent"), [](GtkMessageDialog* dialog) {
    // Enter presses the default, first button.
    gtk_window_activate_default(GTK_WINDOW(dialog));
  });
  EXPECT_EQ(first.label, "OK");
  EXPECT_EQ(first.kind, DialogAnswer::Kind::Button);
}

TEST_F(DialogTest, AnyOtherEndingAnswersCancel) {
  auto window = parent();
  ASSERT_TRUE(window);
  auto closed = answer(two_buttons("parent"), [](GtkMessageDialog* dialog) { gtk_window_close(GTK_WINDOW(dialog)); });
  EXPECT_EQ(closed.kind, DialogAnswer::Kind::Cancel);

  // Destroying the parent while its dialog is up ends the dialog too, and that ending also answers
  // Cancel.
  auto parent_gone =
      answer(two_buttons("parent"), [&](GtkMessageDialog*) { gtk_widget_destroy(GTK_WIDGET(window->gtk_window())); });
  EXPECT_EQ(parent_gone.kind, DialogAnswer::Kind::Cancel);
}

TEST_F(DialogTest, ADialogBlocksOnlyItsParent) {
  auto window = parent();
  ASSERT_TRUE(window);
  platform::WindowSpec spec;
  spec.label = "other";
  spec.first_url = {platform::FirstUrl::Kind::External, "about:blank"};
  auto other = open(std::move(spec));
  ASSERT_TRUE(other);
  auto answered = answer(two_buttons("parent"), [&](GtkMessageDialog* dialog) {
    // Another window can still close while the dialog is up.
    ASSERT_TRUE(other->close());
    EXPECT_TRUE(pump_until([&] { return app().find_window("other") == nullptr; }));
    // The parent itself waits for its dialog.
    ASSERT_TRUE(window->close());
    // After 200 ms the parent is still listed: its close waits until the dialog is dismissed.
    pump_for(200ms);
    EXPECT_NE(app().find_window("parent"), nullptr);
    gtk_window_close(GTK_WINDOW(dialog));
  });
  EXPECT_EQ(answered.kind, DialogAnswer::Kind::Cancel);
}

TEST_F(DialogTest, ASingleOkButtonAndNoParent) {
  // "missing" names no open window, so the dialog has no transient parent; no button pair means a
  // single OK button.
  MessageDialog warning{"Download didn’t finish", "could not be saved", DialogLevel::Warning, std::nullopt, "missing"};
  auto ok = answer(warning, [](GtkMessageDialog* dialog) {
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
    GtkMessageType type;
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_WARNING);
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)));
  });
  // The lone OK button answers with kind Ok and label "OK", unlike the Button kind that a pair's
  // buttons give.
  EXPECT_EQ(ok.kind, DialogAnswer::Kind::Ok);
  EXPECT_EQ(ok.label, "OK");
}

}  // namespace
}  // namespace orvel::testing
