/*
 * Describes the menu bar as plain data and has the backend install it for the whole app.
 * build_menu_bar fills the About metadata from the Shell and lays out six submenus that place the
 * program's items, keyed by the ids the menu-event handler receives, among the standard items.
 * install_menu_bar installs that bar and stores the backend's live "Open at Login" check item in
 * the Shell.
 */
#include "menu/menu_bar.h"

#include <utility>

#include "shell/shell.h"
#include "menu/menu_item_ids.h"
#include "url/url.h"

namespace orvel::menu {
namespace {

using platform::CheckMenuItemSpec;
using platform::MenuItem;
using platform::StandardItem;
using platform::Submenu;

// Every program item is made enabled; an item without an accelerator has no shortcut.
MenuItem item(std::string_view id, std::string label, std::optional<std::string> accelerator = std::nullopt) {
  return MenuItem{std::string(id), std::move(label), std::move(accelerator), true};
}

// The website label is the bare host the website URL points to.
std::string website_label(const std::string& website_url) {
  // A website URL that does not parse, or that has no host, gives an empty label.
  auto parsed = url::Url::parse(website_url);
  if (!parsed) return {};
  auto host = parsed->host();
  return host ? std::string(*host) : std::string();
}

}  // namespace

// Strips a "mailto:" prefix in any letter case, then everything from the first '?'. For example,
// "MAILTO:x?subject=y" gives "Orvel Support (x)". A text without the prefix keeps its whole part
// before any '?'.
std::string support_label(std::string_view support_url) {
  constexpr std::string_view kMailto = "mailto:";
  std::string_view address = support_url;
  // A text shorter than the prefix skips the check, so the loop never reads past its end.
  if (address.size() >= kMailto.size()) {
    bool is_mailto = true;
    for (std::size_t i = 0; i < kMailto.size(); ++i) {
      char c = address[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      is_mailto = is_mailto && c == kMailto[i];
    }
    if (is_mailto) address.remove_prefix(kMailto.size());
  }
  // With no '?', find gives npos and substr keeps the whole text.
  address = address.substr(0, address.find('?'));
  return "Orvel Support (" + std::string(address) + ")";
}

platform::MenuBar build_menu_bar(const Shell& shell, const platform::WindowIcon& icon, bool autostart_checked) {
  const auto& catalogue = shell.catalogue;
  platform::MenuBar bar;
  bar.about = platform::AboutMetadata{shell.selected_flavour.productName, shell.app_version, catalogue.copyright,
                                      catalogue.websiteUrl, website_label(catalogue.websiteUrl), icon};

  CheckMenuItemSpec open_at_login{std::string(ids::kAutostart), "Open at Login", true, autostart_checked};
  auto print = item(ids::kPrint, "Print\u2026", "CmdOrCtrl+P");
  auto reload = item(ids::kReload, "Reload", "CmdOrCtrl+R");
  auto zoom_reset = item(ids::kZoomReset, "Actual Size", "CmdOrCtrl+0");
  auto zoom_in = item(ids::kZoomIn, "Zoom In", "CmdOrCtrl+=");
  auto zoom_out = item(ids::kZoomOut, "Zoom Out", "CmdOrCtrl+-");
  auto support = item(ids::kSupport, support_label(catalogue.supportUrl));
  auto website = item(ids::kWebsite, "Orvel Website");
  auto check_updates = item(ids::kCheckUpdates, "Check for Updates\u2026");

  bar.submenus = {
      Submenu{shell.selected_flavour.productName,
              {StandardItem::About, check_updates, StandardItem::Separator, open_at_login, StandardItem::Separator,
               StandardItem::Services, StandardItem::Separator, StandardItem::Hide, StandardItem::HideOthers,
               StandardItem::ShowAll, StandardItem::Separator, StandardItem::Quit}},
      Submenu{"File", {print, StandardItem::Separator, StandardItem::CloseWindow}},
      Submenu{"Edit",
              {StandardItem::Undo, StandardItem::Redo, StandardItem::Separator, StandardItem::Cut, StandardItem::Copy,
               StandardItem::Paste, StandardItem::SelectAll}},
      Submenu{"View",
              {reload, StandardItem::Separator, zoom_reset, zoom_in, zoom_out, StandardItem::Separator,
               StandardItem::Fullscreen}},
      Submenu{"Window",
              {StandardItem::Minimize, StandardItem::Maximize, StandardItem::Separator, StandardItem::BringAllToFront}},
      Submenu{"Help", {support, website}},
  };
  // These are zero-based indexes into submenus: 4 is "Window" and 5 is "Help", so reordering the
  // list must move them too.
  bar.windows_menu = 4;
  bar.help_menu = 5;
  return bar;
}

Result<void> install_menu_bar(platform::App& app, Shell& shell, const platform::WindowIcon& icon,
                              bool autostart_checked) {
  auto installed = app.backend().install_menu(build_menu_bar(shell, icon, autostart_checked));
  // On failure the backend's error is passed on and the Shell's item is left untouched.
  if (!installed) return Unexpected<Error>{installed.error()};
  // If the backend returns no check item under the autostart id, the Shell is given an empty
  // pointer.
  std::shared_ptr<platform::CheckMenuItem> open_at_login;
  if (auto it = installed->check_items.find(std::string(ids::kAutostart)); it != installed->check_items.end()) {
    open_at_login = it->second;
  }
  shell.autostart_item.set(std::move(open_at_login));
  return {};
}

}  // namespace orvel::menu
