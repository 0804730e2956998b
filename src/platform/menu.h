#pragma once
// The application menu bar as data; the window layer turns it into real menus.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"

namespace orvel::platform {

// An item of the program's own: activating it delivers `id` to the menu-event handler.
struct MenuItem {
  std::string id;
  std::string label;
  std::optional<std::string> accelerator;  // e.g. "CmdOrCtrl+P"
  bool enabled = true;
};

struct CheckMenuItemSpec {
  std::string id;
  std::string label;
  bool enabled = true;
  bool checked = false;
};

// Items the platform provides and that act by themselves.
enum class StandardItem {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  Maximize,
  BringAllToFront,
  Separator,
};

using MenuEntry = std::variant<MenuItem, CheckMenuItemSpec, StandardItem>;

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes per pixel
};

struct AboutMetadata {
  std::string name;
  std::string version;
  std::string copyright;
  std::string website;
  std::string website_label;
  WindowIcon icon;
};

struct MenuBar {
  std::vector<Submenu> submenus;
  AboutMetadata about;
  std::optional<std::size_t> windows_menu;  // index into submenus
  std::optional<std::size_t> help_menu;
};

// A check item of an installed menu; its mark can change later.
class CheckMenuItem {
 public:
  virtual ~CheckMenuItem() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_checked(bool checked) = 0;
  virtual bool is_checked() const = 0;
};

struct InstalledMenu {
  std::map<std::string, std::shared_ptr<CheckMenuItem>> check_items;  // by id
};

}  // namespace orvel::platform
