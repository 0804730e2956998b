/*
 * Tests how the menu bar is laid out and installed. `build_menu_bar` is checked for its six
 * submenus in a fixed order, its about metadata taken from the shell and icon, and an autostart
 * check item whose state follows the boolean argument. `support_label` is checked for turning a
 * support URL into a label. `install_menu_bar` runs against a headless backend inside a throw-away
 * home folder. The two `describe` overloads turn each submenu into a list of strings, so
 * `ElementsAre` can compare a whole submenu in one expectation.
 */
#include "menu/menu_bar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "autostart/launch_at_login.h"
#include "menu/temp_home.h"
#include "menu/test_shell.h"

namespace orvel::menu {
namespace {

using platform::CheckMenuItemSpec;
using platform::MenuEntry;
using platform::MenuItem;
using platform::StandardItem;
using S = platform::StandardItem;

// A 32 by 32 image at four bytes per pixel is 4096 bytes, all with the same value, so comparing
// `rgba` shows the icon passed through whole.
platform::WindowIcon test_icon() { return {32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x7f)}; }

// One readable line per entry, so a whole submenu compares at once.
std::string describe(const MenuEntry& entry) {
  if (auto* item = std::get_if<MenuItem>(&entry)) {
    // An item with no accelerator prints "-" in that place, and only disabled items get a
    // "|disabled" suffix, which gives lines such as "print|Print…|CmdOrCtrl+P".
    return item->id + "|" + item->label + "|" + item->accelerator.value_or("-") + (item->enabled ? "" : "|disabled");
  }
  // Check items print their checked state as "check:on" or "check:off", so an expectation can test
  // the autostart state in the same list as the other entries.
  if (auto* check = std::get_if<CheckMenuItemSpec>(&entry)) {
    return check->id + "|" + check->label + "|check:" + (check->checked ? "on" : "off") +
           (check->enabled ? "" : "|disabled");
  }
  // An entry that is neither kind of item is read as a `StandardItem`; `std::get` would throw
  // `std::bad_variant_access` if the variant held any other alternative.
  switch (std::get<StandardItem>(entry)) {
    case S::About: return "About";
    case S::Services: return "Services";
    case S::Hide: return "Hide";
    case S::HideOthers: return "HideOthers";
    case S::ShowAll: return "ShowAll";
    case S::Quit: return "Quit";
    case S::CloseWindow: return "CloseWindow";
    case S::Undo: return "Undo";
    case S::Redo: return "Redo";
    case S::Cut: return "Cut";
    case S::Copy: return "Copy";
    case S::Paste: return "Paste";
    case S::SelectAll: return "SelectAll";
    case S::Fullscreen: return "Fullscreen";
    case S::Minimize: return "Minimize";
    case S::Maximize: return "Maximize";
    case S::BringAllToFront: return "BringAllToFront";
    case S::Separator: return "---";
  }
  // Reached only for an enumerator value the switch does not list.
  return "?";
}

// The title comes first, so the first matcher in each `ElementsAre` call matches the submenu title
// and the rest match its entries in order.
std::vector<std::string> describe(const platform::Submenu& submenu) {
  std::vector<std::string> lines{submenu.title};
  for (auto& entry : submenu.entries) lines.push_back(describe(entry));
  return lines;
}

TEST(BuildMenuBar, SixSubmenusWithEveryItemInPlace) {
  auto shell = testing::make_shell();
  // Passing false here is why the autostart entry below reads "check:off".
  auto bar = build_menu_bar(*shell, test_icon(), false);
  ASSERT_EQ(bar.submenus.size(), 6u);
  using ::testing::ElementsAre;
  // The application menu: the autostart item sits at entry index 3, after About, Check for Updates
  // and a separator, which is the index the next test reads.
  EXPECT_THAT(describe(bar.submenus[0]),
              ElementsAre("Orvel Doctor", "About", "check-updates|Check for Updates\u2026|-", "---",
                          "autostart|Open at Login|check:off", "---", "Services", "---", "Hide", "HideOthers",
                          "ShowAll", "---", "Quit"));
  EXPECT_THAT(describe(bar.submenus[1]), ElementsAre("File", "print|Print\u2026|CmdOrCtrl+P", "---", "CloseWindow"));
  EXPECT_THAT(describe(bar.submenus[2]),
              ElementsAre("Edit", "Undo", "Redo", "---", "Cut", "Copy", "Paste", "SelectAll"));
  EXPECT_THAT(describe(bar.submenus[3]),
              ElementsAre("View", "reload|Reload|CmdOrCtrl+R", "---", "zoom-reset|Actual Size|CmdOrCtrl+0",
                          "zoom-in|Zoom In|CmdOrCtrl+=", "zoom-out|Zoom Out|CmdOrCtrl+-", "---", "Fullscreen"));
  EXPECT_THAT(describe(bar.submenus[4]), ElementsAre("Window", "Minimize", "Maximize", "---", "BringAllToFront"));
  // The support label is the one `support_label` gives for the catalogue's mailto URL in the test
  // shell.
  EXPECT_THAT(describe(bar.submenus[5]),
              ElementsAre("Help", "support|Orvel Support (help@example.com)|-", "website|Orvel Website|-"));
  // `windows_menu` and `help_menu` are indices into `submenus`, here the Window menu at 4 and the
  // Help menu at 5.
  EXPECT_EQ(bar.windows_menu, 4u);
  EXPECT_EQ(bar.help_menu, 5u);
  // The ellipsis is the one character U+2026.
  EXPECT_EQ(std::get<MenuItem>(bar.submenus[1].entries[0]).label, "Print\xE2\x80\xA6");
}

TEST(BuildMenuBar, AboutMetadataComesFromTheShellAndTheIcon) {
  auto shell = testing::make_shell();
  auto icon = test_icon();
  auto bar = build_menu_bar(*shell, icon, true);
  EXPECT_EQ(bar.about.name, "Orvel Doctor");
  EXPECT_EQ(bar.about.version, "1.0.0");
  EXPECT_EQ(bar.about.copyright, "\u00A9 2025 Example Health Ltd");
  EXPECT_EQ(bar.about.website, "https://www.example.com/");
  // The website label is the website URL without its scheme and trailing slash.
  EXPECT_EQ(bar.about.website_label, "www.example.com");
  EXPECT_EQ(bar.about.icon.width, 32u);
  EXPECT_EQ(bar.about.icon.height, 32u);
  EXPECT_EQ(bar.about.icon.rgba, icon.rgba);
  EXPECT_EQ(describe(bar.submenus[0].entries[3]), "autostart|Open at Login|check:on");
}

TEST(SupportLabel, NamesTheAddressOfTheMailtoUrl) {
  // The scheme match ignores case, any query after the address is dropped, and a bare address with
  // no scheme gives the same label.
  EXPECT_EQ(support_label("mailto:help@example.com"), "Orvel Support (help@example.com)");
  EXPECT_EQ(support_label("MAILTO:help@example.com?subject=Hi"), "Orvel Support (help@example.com)");
  EXPECT_EQ(support_label("help@example.com"), "Orvel Support (help@example.com)");
}

// `home` is declared first, so it is built first and HOME points at the temporary folder before
// the shell and app exist. Members are destroyed in reverse order, so the environment is restored
// only after the app is gone.
class InstallMenuBarTest : public ::testing::Test {
 protected:
  void build() {
    // Order matters here: the shell is handed to the builder and the launch-at-login support is
    // added before `build`, which then runs on a fresh headless backend.
    builder.manage(shell);
    autostart::add_launch_at_login(builder, shell->selected_flavour.identifier, shell->selected_flavour.productName);
    built = testing::build_headless_app(builder);
    ASSERT_TRUE(built.app);
  }
  std::filesystem::path entry() const {
    // With XDG_CONFIG_HOME unset, the autostart folder lies under the temporary HOME, and the file
    // is named after the flavour identifier.
    return home.path() / ".config" / "autostart" / "com.example.desktop.doctor.desktop";
  }

  testing::TempHome home;
  std::shared_ptr<Shell> shell = testing::make_shell();
  platform::AppBuilder builder;
  testing::HeadlessApp built;
};

TEST_F(InstallMenuBarTest, TheAutostartEntryAtLaunchChecksOpenAtLogin) {
  // The desktop entry is written before `build`, so the app sees login launch as already enabled
  // when it starts.
  std::filesystem::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Orvel Doctor\nExec=/usr/bin/orvel-doctor\n";
  build();
  // The checked state passed in is whatever `is_launch_at_login_enabled` reads from the file
  // written above.
  ASSERT_TRUE(install_menu_bar(*built.app, *shell, test_icon(), autostart::is_launch_at_login_enabled(*built.app)));
  auto item = built.backend->check_item("autostart");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->is_checked());
  // The shell keeps the same check item the backend created, so later code can change its state
  // through the shell.
  EXPECT_EQ(shell->autostart_item.get(), item);
  const auto& installed = built.backend->installed_menu();
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->submenus.size(), 6u);
  EXPECT_EQ(installed->about.icon.rgba, test_icon().rgba);
}

TEST_F(InstallMenuBarTest, NoAutostartEntryLeavesItUnchecked) {
  // Each test gets a fresh temporary home, so no desktop entry exists here and the enabled check
  // reads false.
  build();
  ASSERT_TRUE(install_menu_bar(*built.app, *shell, test_icon(), autostart::is_launch_at_login_enabled(*built.app)));
  EXPECT_FALSE(built.backend->check_item("autostart")->is_checked());
}

TEST_F(InstallMenuBarTest, AFailedInstallationFailsAndKeepsNoItem) {
  build();
  // Makes the backend refuse the install, which tests the failure path.
  built.backend->fail_menu_install = true;
  EXPECT_FALSE(install_menu_bar(*built.app, *shell, test_icon(), false));
  // After the failed install the shell holds no autostart item and the backend records no menu.
  EXPECT_EQ(shell->autostart_item.get(), nullptr);
  EXPECT_FALSE(built.backend->installed_menu());
}

}  // namespace
}  // namespace orvel::menu
