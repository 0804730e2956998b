// The menu bar rendered as GTK menus and actions: own items report their id,
// shortcuts are bound, check items carry a mark, standard items act by themselves.
#include <gmock/gmock.h>

#include "gtk_fixture.h"
#include "local_http_server.h"
#include "platform/gtk/accelerator.h"

namespace orvel::testing {
namespace {

using ::testing::ElementsAre;
using platform::CheckMenuItemSpec;
using platform::MenuBar;
using platform::MenuItem;
using platform::StandardItem;

// Each shortcut is converted with gtk_accelerator and compared with the GTK accelerator text.
// CmdOrCtrl becomes <Primary>, Ctrl becomes <Control>, and modifiers keep their input order, so
// "Shift+CmdOrCtrl+Z" gives "<Shift><Primary>z" with the letter lowercased. Symbol keys become GTK
// key names: "CmdOrCtrl+=" gives "<Primary>equal", and "CmdOrCtrl++" gives "<Primary>plus".
TEST(Accelerator, MenuShortcutsInGtkSyntax) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+P", "<Primary>p"},        {"CmdOrCtrl+R", "<Primary>r"},
      {"CmdOrCtrl+0", "<Primary>0"},        {"CmdOrCtrl+=", "<Primary>equal"},
      {"CmdOrCtrl+-", "<Primary>minus"},    {"CmdOrCtrl++", "<Primary>plus"},
      {"Shift+CmdOrCtrl+Z", "<Shift><Primary>z"}, {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"F11", "F11"},
  };
  for (auto [shortcut, expected] : cases) {
    auto converted = platform::gtk::gtk_accelerator(shortcut);
    // ASSERT stops the loop at the first conversion that fails and prints that shortcut with the
    // error's message.
    ASSERT_TRUE(converted) << shortcut << ": " << converted.error().message;
    EXPECT_EQ(*converted, expected) << shortcut;
  }
  // These inputs are an empty string, a modifier with no key after it, an unknown modifier, an
  // unknown key name and a non-ASCII key; each must come back as an error.
  for (const char* wrong : {"", "CmdOrCtrl+", "Hyper+P", "CmdOrCtrl+Nope", "CmdOrCtrl+é"}) {
    EXPECT_FALSE(platform::gtk::gtk_accelerator(wrong)) << wrong;
  }
}

// Builds the bar that every test in this file installs, mixing own items, one check item and
// standard items. The check item's starting mark comes from autostart_checked. The order of the
// six submenus fixes the indexes that the tests below read, and the indexes given in windows_menu
// and help_menu.
MenuBar test_bar(bool autostart_checked) {
  MenuBar bar;
  bar.about = {"Orvel Doctor", "1.0.0", "© Orvel", "https://orvel.example", "orvel.example", {}};
  bar.about.icon.width = 32;
  bar.about.icon.height = 32;
  // A 32x32 RGBA icon needs 32 * 32 * 4 = 4096 bytes; the About test checks that the logo is 32
  // pixels wide.
  bar.about.icon.rgba.assign(32 * 32 * 4, 0x80);
  bar.submenus = {
      {"Orvel Doctor",
       {StandardItem::About, MenuItem{"check-updates", "Check for Updates…", std::nullopt, true},
        StandardItem::Separator, CheckMenuItemSpec{"autostart", "Open at Login", true, autostart_checked},
        StandardItem::Separator, StandardItem::Services, StandardItem::Separator, StandardItem::Hide,
        StandardItem::HideOthers, StandardItem::ShowAll, StandardItem::Separator, StandardItem::Quit}},
      {"File", {MenuItem{"print", "Print…", "CmdOrCtrl+P", true}, StandardItem::Separator, StandardItem::CloseWindow}},
      {"Edit",
       {StandardItem::Undo, StandardItem::Redo, StandardItem::Separator, StandardItem::Cut, StandardItem::Copy,
        StandardItem::Paste, StandardItem::SelectAll}},
      {"View",
       {MenuItem{"reload", "Reload", "CmdOrCtrl+R", true}, StandardItem::Separator,
        MenuItem{"zoom-reset", "Actual Size", "CmdOrCtrl+0", true},
        MenuItem{"zoom-in", "Zoom In", "CmdOrCtrl+=", true}, MenuItem{"zoom-out", "Zoom Out", "CmdOrCtrl+-", true},
        StandardItem::Separator, StandardItem::Fullscreen}},
      {"Window", {StandardItem::Minimize, StandardItem::Maximize, StandardItem::Separator, StandardItem::BringAllToFront}},
      {"Help",
       {MenuItem{"support", "Orvel Support (help_desk@orvel.example)", std::nullopt, true},
        MenuItem{"website", "Orvel Website", std::nullopt, true}}},
  };
  // With submenus in this order, index 4 is "Window" and index 5 is "Help".
  bar.windows_menu = 4;
  bar.help_menu = 5;
  return bar;
}

std::string text_attribute(GMenuModel* model, int index, const char* name) {
  gchar* value = nullptr;
  // A missing attribute, or one that is not a string ("s"), gives "", so an item without a label
  // compares as an empty entry. The copied string is freed right after it is turned into a
  // std::string.
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
  std::string text = value;
  g_free(value);
  return text;
}

// The labels of a submenu, its sections separated by "--".
std::vector<std::string> labels(GMenuModel* submenu) {
  std::vector<std::string> out;
  for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
    // "--" goes before every section except the first, so sections [A, B] and [C] give A, B, --,
    // C.
    if (s > 0) out.push_back("--");
    GMenuModel* section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
    for (int i = 0; i < g_menu_model_get_n_items(section); ++i) out.push_back(text_attribute(section, i, "label"));
    // g_menu_model_get_item_link returns a new reference, so each section is released after its
    // labels are read.
    g_object_unref(section);
  }
  return out;
}

// Joins all accelerators bound to the action with commas; an action with none gives "", which the
// tests use to show that an item has no shortcut.
std::string accels(GtkApplication* application, const char* action) {
  gchar** list = gtk_application_get_accels_for_action(application, action);
  std::string joined;
  for (gchar** a = list; *a; ++a) joined += (joined.empty() ? "" : ",") + std::string(*a);
  g_strfreev(list);
  return joined;
}

// Real key presses, through the X server to the focused window.
void press_keys(const char* keys) {
  // --clearmodifiers makes xdotool send the keys without any modifier that is already held down,
  // so only the given combination arrives.
  const char* argv[] = {"xdotool", "key", "--clearmodifiers", keys, nullptr};
  GError* error = nullptr;
  // The main loop keeps running while xdotool works, so the keys are handled at once.
  GPid pid = 0;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for g_child_watch_add to collect; GLib needs this
  // for the watch to see the exit.
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                            nullptr, &pid, &error))
      << (error ? error->message : "");
  bool done = false;
  // The watch sets done when xdotool exits, and pump_until runs the main loop until then. When
  // press_keys returns, xdotool has therefore finished sending the keys.
  g_child_watch_add(pid, [](GPid, gint, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
  ASSERT_TRUE(pump_until([&] { return done; }));
}

class MenuTest : public GtkWindowTest {
 protected:
  // The recorded events live in the shared GtkTestApp, so each test clears them to start from
  // empty lists.
  void SetUp() override {
    GtkTestApp::get().menu_events.clear();
    GtkTestApp::get().menu_event_windows.clear();
  }
  std::vector<std::string>& menu_events() { return GtkTestApp::get().menu_events; }
  GtkApplication* application() { return backend().application(); }
};

TEST_F(MenuTest, RendersTheBarWithSectionsAndStandardLabels) {
  ASSERT_TRUE(backend().install_menu(test_bar(false)));
  GMenuModel* bar = gtk_application_get_menubar(application());
  // One bar item for each of the six submenus in test_bar.
  ASSERT_EQ(g_menu_model_get_n_items(bar), 6);
  std::vector<std::string> titles;
  for (int i = 0; i < 6; ++i) titles.push_back(text_attribute(bar, i, "label"));
  EXPECT_THAT(titles, ElementsAre("Orvel Doctor", "File", "Edit", "View", "Window", "Help"));
  // Reads one submenu's labels and releases the submenu link's reference afterwards.
  auto submenu = [&](int i) {
    GMenuModel* model = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
    auto out = labels(model);
    g_object_unref(model);
    return out;
  };
  // Services and Hide Others have no GTK counterpart.
  EXPECT_THAT(submenu(0), ElementsAre("About Orvel Doctor", "Check for Updates…", "--", "Open at Login", "--",
                                      "Hide Orvel Doctor", "Show All", "--", "Quit Orvel Doctor"));
  EXPECT_THAT(submenu(1), ElementsAre("Print…", "--", "Close Window"));
  EXPECT_THAT(submenu(2), ElementsAre("Undo", "Redo", "--", "Cut", "Copy", "Paste", "Select All"));
  EXPECT_THAT(submenu(3), ElementsAre("Reload", "--", "Actual Size", "Zoom In", "Zoom Out", "--", "Toggle Full Screen"));
  // "Zoom" is the label that Maximize shows here.
  EXPECT_THAT(submenu(4), ElementsAre("Minimize", "Zoom", "--", "Bring All to Front"));
  // A literal underscore is not taken for a mnemonic.
  EXPECT_THAT(submenu(5), ElementsAre("Orvel Support (help__desk@orvel.example)", "Orvel Website"));
}

TEST_F(MenuTest, OwnItemsReportTheirIdAndWindowAndHaveTheirShortcuts) {
  ASSERT_TRUE(backend().install_menu(test_bar(false)));
  // Items that act on a window are the windows' own actions; the rest the application's.
  EXPECT_EQ(accels(application(), "win.print"), "<Primary>p");
  EXPECT_EQ(accels(application(), "win.reload"), "<Primary>r");
  EXPECT_EQ(accels(application(), "win.zoom-reset"), "<Primary>0");
  EXPECT_EQ(accels(application(), "win.zoom-in"), "<Primary>equal");
  EXPECT_EQ(accels(application(), "win.zoom-out"), "<Primary>minus");
  // Support is an own item with no shortcut, so it has no accelerator.
  EXPECT_EQ(accels(application(), "win.support"), "");
  EXPECT_EQ(accels(application(), "win.standard.close-window"), "<Primary>w");
  EXPECT_EQ(accels(application(), "win.standard.minimize"), "<Primary>m");
  // Quit is an application action (app.), while closing and minimizing are window actions (win.).
  EXPECT_EQ(accels(application(), "app.standard.quit"), "<Primary>q");
  // The editing keys stay with the web view.
  EXPECT_EQ(accels(application(), "win.standard.copy"), "");

  // Windows built before and after the installation both carry the items; each
  // reports the window it was chosen in, focused or not.
  platform::WindowSpec first;
  // Only the window label differs between the two specs, which is how menu_event_windows tells the
  // windows apart.
  first.label = "first";
  first.first_url = {platform::FirstUrl::Kind::External, "about:blank"};
  auto before = open(first);
  // Installing again here means "before" was built under the first installation and "after" under
  // the second.
  ASSERT_TRUE(backend().install_menu(test_bar(false)));
  platform::WindowSpec second = first;
  second.label = "second";
  auto after = open(second);
  ASSERT_TRUE(before && after);
  for (const char* id : {"print", "zoom-in"}) {
    // Actions are activated by bare id on the window itself, not through the menu; inside the
    // window's own action group they carry no "win." prefix.
    g_action_group_activate_action(G_ACTION_GROUP(before->gtk_window()), id, nullptr);
  }
  for (const char* id : {"website", "check-updates"}) {
    g_action_group_activate_action(G_ACTION_GROUP(after->gtk_window()), id, nullptr);
  }
  // Events come in activation order, and each one records the label of the window it was activated
  // in, whether or not that window had focus.
  EXPECT_THAT(menu_events(), ElementsAre("print", "zoom-in", "website", "check-updates"));
  EXPECT_THAT(GtkTestApp::get().menu_event_windows, ElementsAre("first", "first", "second", "second"));
}

TEST_F(MenuTest, TheCheckItemShowsTheMarkTheProgramSets) {
  auto installed = backend().install_menu(test_bar(true));
  ASSERT_TRUE(installed);
  // check_items is keyed by item id; at() throws if the id is missing.
  auto item = installed->check_items.at("autostart");
  EXPECT_TRUE(item->is_checked());
  // Choosing it reports the id; the mark changes only when the program sets it.
  g_action_group_activate_action(G_ACTION_GROUP(application()), "autostart", nullptr);
  // The check item is an application action, and choosing it only records the id.
  EXPECT_THAT(menu_events(), ElementsAre("autostart"));
  EXPECT_TRUE(item->is_checked());
  // set_checked changes the mark that is_checked reports and also the action's boolean state,
  // which is read back below.
  ASSERT_TRUE(item->set_checked(false));
  EXPECT_FALSE(item->is_checked());
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(application()), "autostart");
  EXPECT_FALSE(g_variant_get_boolean(state));
  g_variant_unref(state);

  // Installing again replaces the items.
  auto again = backend().install_menu(test_bar(false));
  // The new installation hands out a new check item whose mark comes from test_bar(false).
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->check_items.at("autostart")->is_checked());
}

TEST_F(MenuTest, ShortcutsReachTheMenuBeforeThePageAndCloseWindowClosesTheFocusedWindow) {
  ASSERT_TRUE(backend().install_menu(test_bar(false)));
  LocalHttpServer server;
  server.route("/page", html_page("<!doctype html><body><p id=t>some text</p><script>window.keys = [];"
                                  " addEventListener('keydown', e => keys.push((e.ctrlKey ? 'ctrl+' : '') + e.key));"
                                  "</script>"));
  platform::WindowSpec spec;
  spec.label = "keys";
  spec.first_url = {platform::FirstUrl::Kind::External, server.url("/page")};
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  // xdotool delivers keys to the focused window, so the test waits for real focus before pressing
  // anything.
  ASSERT_TRUE(window->set_focus());
  ASSERT_TRUE(pump_until([&] { return *window->is_focused(); }));
  // Every window shows the application's menu bar.
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window->gtk_window()))));
  EXPECT_TRUE(GTK_IS_MENU_BAR(children->data));
  g_list_free(children);

  // xdotool's "equal" is the = key, so ctrl+equal matches the "<Primary>equal" binding of zoom-in.
  press_keys("ctrl+p");
  press_keys("ctrl+equal");
  ASSERT_TRUE(pump_until([&] { return menu_events().size() == 2; }));
  EXPECT_THAT(menu_events(), ElementsAre("print", "zoom-in"));

  // Select All from the window's menu acts on its page.
  g_action_group_activate_action(G_ACTION_GROUP(window->gtk_window()), "standard.select-all", nullptr);
  // The selection is read from the page and is expected to become non-empty.
  EXPECT_TRUE(pump_until([&] { return evaluate(window->web_view(), "window.getSelection().toString()") != ""; }));

  // Ctrl+C stays with the page: it reaches no menu item.
  press_keys("ctrl+c");
  // The page's keydown listener records "ctrl+c", which shows the key reached the page; the event
  // count staying at 2 shows no menu item took it.
  EXPECT_TRUE(pump_until([&] { return evaluate(window->web_view(), "keys.includes('ctrl+c')") == "true"; }));
  EXPECT_EQ(menu_events().size(), 2u);

  // Ctrl+W triggers close-window on the focused window, which then drops out of find_window.
  press_keys("ctrl+w");
  EXPECT_TRUE(pump_until([&] { return app().find_window("keys") == nullptr; }));
}

TEST_F(MenuTest, AboutShowsTheMetadataOnTheWindowItWasChosenIn) {
  ASSERT_TRUE(backend().install_menu(test_bar(false)));
  platform::WindowSpec spec;
  spec.label = "about-parent";
  spec.first_url = {platform::FirstUrl::Kind::External, "about:blank"};
  auto window = open(std::move(spec));
  ASSERT_TRUE(window);
  g_action_group_activate_action(G_ACTION_GROUP(window->gtk_window()), "standard.about", nullptr);
  GtkAboutDialog* about = nullptr;
  // The dialog appears after the action returns, so the test polls the toplevels for a visible
  // GtkAboutDialog.
  ASSERT_TRUE(pump_until([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
      if (GTK_IS_ABOUT_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) about = GTK_ABOUT_DIALOG(t->data);
    }
    g_list_free(toplevels);
    return about != nullptr;
  }));
  EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Orvel Doctor");
  EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.0.0");
  EXPECT_STREQ(gtk_about_dialog_get_copyright(about), "© Orvel");
  GdkPixbuf* logo = gtk_about_dialog_get_logo(about);
  ASSERT_TRUE(logo);
  EXPECT_EQ(gdk_pixbuf_get_width(logo), 32);
  // The dialog is made transient for the window the item was chosen in.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(about)), window->gtk_window());
  // The dialog is destroyed so it does not stay among the toplevels for later tests.
  gtk_widget_destroy(GTK_WIDGET(about));
}

}  // namespace
}  // namespace orvel::testing
