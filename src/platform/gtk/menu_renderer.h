#pragma once
// The menu bar as data, rendered as a GMenu model with application actions:
// the program's own items report their id, the standard items act by themselves.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/menu.h"

namespace orvel::platform::gtk {

class GtkBackend;
class GtkWebWindow;

class MenuRenderer {
 public:
  explicit MenuRenderer(GtkBackend& backend);
  ~MenuRenderer();
  MenuRenderer(const MenuRenderer&) = delete;
  MenuRenderer& operator=(const MenuRenderer&) = delete;

  // Replaces the application's menu bar; windows then show `model()`.
  Result<InstalledMenu> install(const MenuBar& bar);
  GMenuModel* model() const { return model_ ? G_MENU_MODEL(model_.get()) : nullptr; }
  // Gives a new window the actions of its menu bar and shortcuts.
  void add_window_actions(GtkWebWindow& window);

 private:
  struct Command;
  struct OwnWindowItem {
    std::string id;
    bool enabled;
  };
  // Adds an action that runs `command` to `map`; the caller owns the returned reference.
  GSimpleAction* add_action(GActionMap* map, const std::string& name, Command command, GVariant* state = nullptr);
  void run(const Command& command);
  // The window a command coming from `from` acts on (see App::window_user_is_in).
  std::shared_ptr<GtkWebWindow> window_user_is_in(const std::shared_ptr<GtkWebWindow>& from) const;
  Result<void> add_own_item(GMenu* section, const MenuItem& item);
  Result<void> add_check_item(GMenu* section, const CheckMenuItemSpec& item, InstalledMenu& installed);
  void add_standard_item(GMenu* section, StandardItem item);
  void show_about(GtkWindow* parent);

  GtkBackend& backend_;
  GObjectRef<GMenu> model_;
  AboutMetadata about_;
  std::string application_name_;
  GtkWidget* about_dialog_ = nullptr;
  std::vector<std::string> own_application_items_;
  std::vector<OwnWindowItem> own_window_items_;
};

}  // namespace orvel::platform::gtk
