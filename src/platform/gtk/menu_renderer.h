#pragma once
// The menu bar as data, rendered as a GMenu model with application actions:
// the program's own items report their id, the standard items act by themselves.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/menu.h"

namespace orvel::platform::gtk {

class GtkBackend;

class MenuRenderer {
 public:
  explicit MenuRenderer(GtkBackend& backend);
  ~MenuRenderer();
  MenuRenderer(const MenuRenderer&) = delete;
  MenuRenderer& operator=(const MenuRenderer&) = delete;

  // Replaces the application's menu bar; windows then show `model()`.
  Result<InstalledMenu> install(const MenuBar& bar);
  GMenuModel* model() const { return model_ ? G_MENU_MODEL(model_.get()) : nullptr; }

 private:
  Result<void> add_own_item(GMenu* section, const MenuItem& item);
  Result<void> add_check_item(GMenu* section, const CheckMenuItemSpec& item, InstalledMenu& installed);
  void add_standard_item(GMenu* section, StandardItem item);
  void add_standard_actions();
  void show_about();

  GtkBackend& backend_;
  GObjectRef<GMenu> model_;
  AboutMetadata about_;
  std::string application_name_;
  GtkWidget* about_dialog_ = nullptr;
  std::vector<std::string> own_actions_;
};

}  // namespace orvel::platform::gtk
