#include "platform/gtk/menu_renderer.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/app.h"
#include "platform/gtk/accelerator.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"

namespace orvel::platform::gtk {
namespace {

// Menu labels from a model are read with mnemonics; a literal "_" is written "__".
std::string menu_label(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

std::string trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// A check item's mark lives in the state of its boolean action.
class ActionCheckItem final : public CheckMenuItem {
 public:
  ActionCheckItem(std::string id, GSimpleAction* action)
      : id_(std::move(id)), action_(GObjectRef<GSimpleAction>::retain(action)) {}
  const std::string& id() const override { return id_; }
  Result<void> set_checked(bool checked) override {
    g_simple_action_set_state(action_.get(), g_variant_new_boolean(checked));
    return {};
  }
  bool is_checked() const override {
    GVariant* state = g_action_get_state(G_ACTION(action_.get()));
    bool checked = state && g_variant_get_boolean(state);
    if (state) g_variant_unref(state);
    return checked;
  }

 private:
  std::string id_;
  GObjectRef<GSimpleAction> action_;
};

struct StandardAction {
  StandardItem item;
  const char* action;       // "standard.<name>" in the application's action map
  const char* accelerator;  // bound for the whole application; nullptr for none
};

// The editing items have no shortcut of the application's: GTK runs a window's
// accelerators before the focused web view sees a key, so binding Ctrl+C and
// the like would take them from the page. The web view handles them itself.
constexpr std::array<StandardAction, 15> kStandardActions{{
    {StandardItem::About, "standard.about", nullptr},
    {StandardItem::Hide, "standard.hide", "<Primary>h"},
    {StandardItem::ShowAll, "standard.show-all", nullptr},
    {StandardItem::Quit, "standard.quit", "<Primary>q"},
    {StandardItem::CloseWindow, "standard.close-window", "<Primary>w"},
    {StandardItem::Undo, "standard.undo", nullptr},
    {StandardItem::Redo, "standard.redo", nullptr},
    {StandardItem::Cut, "standard.cut", nullptr},
    {StandardItem::Copy, "standard.copy", nullptr},
    {StandardItem::Paste, "standard.paste", nullptr},
    {StandardItem::SelectAll, "standard.select-all", nullptr},
    {StandardItem::Fullscreen, "standard.fullscreen", "F11"},
    {StandardItem::Minimize, "standard.minimize", "<Primary>m"},
    {StandardItem::Maximize, "standard.maximize", nullptr},
    {StandardItem::BringAllToFront, "standard.bring-all-to-front", nullptr},
}};

const StandardAction* standard_action(StandardItem item) {
  for (auto& action : kStandardActions) {
    if (action.item == item) return &action;
  }
  return nullptr;
}

std::shared_ptr<GtkWebWindow> active_window(GtkBackend& backend) {
  GtkWindow* active = gtk_application_get_active_window(backend.application());
  for (auto& window : backend.web_windows()) {
    if (window->gtk_window() == active) return window;
  }
  return nullptr;
}

void edit(GtkBackend& backend, const char* command) {
  if (auto window = active_window(backend); window && window->web_view()) {
    webkit_web_view_execute_editing_command(window->web_view(), command);
  }
}

void on_own_item(GSimpleAction* action, GVariant*, gpointer data) {
  auto& backend = *static_cast<GtkBackend*>(data);
  backend.app().dispatch_menu_event(g_action_get_name(G_ACTION(action)));
}

}  // namespace

MenuRenderer::MenuRenderer(GtkBackend& backend) : backend_(backend) { add_standard_actions(); }

MenuRenderer::~MenuRenderer() {
  if (about_dialog_) gtk_widget_destroy(about_dialog_);
}

void MenuRenderer::add_standard_actions() {
  using Handler = void (*)(MenuRenderer&);
  struct Entry {
    StandardItem item;
    Handler run;
  };
  static constexpr std::array<Entry, 15> kHandlers{{
      {StandardItem::About, [](MenuRenderer& m) { m.show_about(); }},
      {StandardItem::Hide,
       [](MenuRenderer& m) {
         for (auto& w : m.backend_.web_windows()) gtk_window_iconify(w->gtk_window());
       }},
      {StandardItem::ShowAll,
       [](MenuRenderer& m) {
         for (auto& w : m.backend_.web_windows()) gtk_window_deiconify(w->gtk_window());
       }},
      {StandardItem::Quit, [](MenuRenderer& m) { m.backend_.app().exit(0); }},
      {StandardItem::CloseWindow,
       [](MenuRenderer& m) {
         if (auto w = active_window(m.backend_)) (void)w->close();
       }},
      {StandardItem::Undo, [](MenuRenderer& m) { edit(m.backend_, WEBKIT_EDITING_COMMAND_UNDO); }},
      {StandardItem::Redo, [](MenuRenderer& m) { edit(m.backend_, WEBKIT_EDITING_COMMAND_REDO); }},
      {StandardItem::Cut, [](MenuRenderer& m) { edit(m.backend_, WEBKIT_EDITING_COMMAND_CUT); }},
      {StandardItem::Copy, [](MenuRenderer& m) { edit(m.backend_, WEBKIT_EDITING_COMMAND_COPY); }},
      {StandardItem::Paste, [](MenuRenderer& m) { edit(m.backend_, WEBKIT_EDITING_COMMAND_PASTE); }},
      {StandardItem::SelectAll, [](MenuRenderer& m) { edit(m.backend_, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
      {StandardItem::Fullscreen,
       [](MenuRenderer& m) {
         if (auto w = active_window(m.backend_)) {
           auto fullscreen = w->is_fullscreen();
           if (fullscreen) (void)w->set_fullscreen(!*fullscreen);
         }
       }},
      {StandardItem::Minimize,
       [](MenuRenderer& m) {
         if (auto w = active_window(m.backend_)) gtk_window_iconify(w->gtk_window());
       }},
      {StandardItem::Maximize,
       [](MenuRenderer& m) {
         if (auto w = active_window(m.backend_)) {
           if (gtk_window_is_maximized(w->gtk_window())) {
             gtk_window_unmaximize(w->gtk_window());
           } else {
             gtk_window_maximize(w->gtk_window());
           }
         }
       }},
      {StandardItem::BringAllToFront,
       [](MenuRenderer& m) {
         for (auto& w : m.backend_.web_windows()) gtk_window_present(w->gtk_window());
       }},
  }};

  GtkApplication* application = backend_.application();
  for (auto& entry : kHandlers) {
    const StandardAction* standard = standard_action(entry.item);
    GSimpleAction* action = g_simple_action_new(standard->action, nullptr);
    // The handler table is static, so its entries outlive every action.
    g_object_set_data(G_OBJECT(action), "orvel-renderer", this);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer handler) {
                       auto* renderer = static_cast<MenuRenderer*>(g_object_get_data(G_OBJECT(a), "orvel-renderer"));
                       static_cast<const Entry*>(handler)->run(*renderer);
                     }),
                     const_cast<Entry*>(&entry));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
    if (standard->accelerator) {
      std::string detailed = std::string("app.") + standard->action;
      const char* accels[] = {standard->accelerator, nullptr};
      gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
    }
  }
}

Result<InstalledMenu> MenuRenderer::install(const MenuBar& bar) {
  GtkApplication* application = backend_.application();
  for (auto& name : own_actions_) {
    g_action_map_remove_action(G_ACTION_MAP(application), name.c_str());
    std::string detailed = "app." + name;
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(application, detailed.c_str(), none);
  }
  own_actions_.clear();
  about_ = bar.about;
  const char* system_name = g_get_application_name();
  application_name_ = trimmed(bar.about.name.empty() && system_name ? system_name : bar.about.name);

  InstalledMenu installed;
  auto model = GObjectRef<GMenu>::adopt(g_menu_new());
  for (auto& submenu : bar.submenus) {
    auto menu = GObjectRef<GMenu>::adopt(g_menu_new());
    auto section = GObjectRef<GMenu>::adopt(g_menu_new());
    for (auto& entry : submenu.entries) {
      if (auto* item = std::get_if<MenuItem>(&entry)) {
        if (auto ok = add_own_item(section.get(), *item); !ok) return Unexpected<Error>{ok.error()};
      } else if (auto* check = std::get_if<CheckMenuItemSpec>(&entry)) {
        if (auto ok = add_check_item(section.get(), *check, installed); !ok) return Unexpected<Error>{ok.error()};
      } else if (std::get<StandardItem>(entry) == StandardItem::Separator) {
        // GTK draws a separator between the sections of a menu.
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
          g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
          section = GObjectRef<GMenu>::adopt(g_menu_new());
        }
      } else {
        add_standard_item(section.get(), std::get<StandardItem>(entry));
      }
    }
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    g_menu_append_submenu(model.get(), menu_label(submenu.title).c_str(), G_MENU_MODEL(menu.get()));
  }
  // The Windows and Help menus have no special place in a GTK menu bar.
  gtk_application_set_menubar(application, G_MENU_MODEL(model.get()));
  model_ = std::move(model);
  return installed;
}

Result<void> MenuRenderer::add_own_item(GMenu* section, const MenuItem& item) {
  if (!g_action_name_is_valid(item.id.c_str())) return fail("a menu item id cannot name an action: " + item.id);
  GtkApplication* application = backend_.application();
  std::string detailed = "app." + item.id;
  if (item.accelerator) {
    auto accelerator = gtk_accelerator(*item.accelerator);
    if (!accelerator) return Unexpected<Error>{accelerator.error()};
    const char* accels[] = {accelerator->c_str(), nullptr};
    gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
  }
  GSimpleAction* action = g_simple_action_new(item.id.c_str(), nullptr);
  g_simple_action_set_enabled(action, item.enabled);
  g_signal_connect(action, "activate", G_CALLBACK(on_own_item), &backend_);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);
  own_actions_.push_back(item.id);
  g_menu_append(section, menu_label(item.label).c_str(), detailed.c_str());
  return {};
}

Result<void> MenuRenderer::add_check_item(GMenu* section, const CheckMenuItemSpec& item, InstalledMenu& installed) {
  if (!g_action_name_is_valid(item.id.c_str())) return fail("a menu item id cannot name an action: " + item.id);
  // A boolean state makes GTK draw the item with a check mark. With an activate
  // handler connected the action does not toggle itself: the handler sets the mark.
  GSimpleAction* action = g_simple_action_new_stateful(item.id.c_str(), nullptr, g_variant_new_boolean(item.checked));
  g_simple_action_set_enabled(action, item.enabled);
  g_signal_connect(action, "activate", G_CALLBACK(on_own_item), &backend_);
  g_action_map_add_action(G_ACTION_MAP(backend_.application()), G_ACTION(action));
  installed.check_items[item.id] = std::make_shared<ActionCheckItem>(item.id, action);
  g_object_unref(action);
  own_actions_.push_back(item.id);
  g_menu_append(section, menu_label(item.label).c_str(), ("app." + item.id).c_str());
  return {};
}

void MenuRenderer::add_standard_item(GMenu* section, StandardItem item) {
  std::string label;
  switch (item) {
    case StandardItem::About: label = "About " + application_name_; break;
    case StandardItem::Hide: label = "Hide " + application_name_; break;
    case StandardItem::ShowAll: label = "Show All"; break;
    case StandardItem::Quit: label = "Quit " + application_name_; break;
    case StandardItem::CloseWindow: label = "Close Window"; break;
    case StandardItem::Undo: label = "Undo"; break;
    case StandardItem::Redo: label = "Redo"; break;
    case StandardItem::Cut: label = "Cut"; break;
    case StandardItem::Copy: label = "Copy"; break;
    case StandardItem::Paste: label = "Paste"; break;
    case StandardItem::SelectAll: label = "Select All"; break;
    case StandardItem::Fullscreen: label = "Toggle Full Screen"; break;
    case StandardItem::Minimize: label = "Minimize"; break;
    case StandardItem::Maximize: label = "Zoom"; break;
    case StandardItem::BringAllToFront: label = "Bring All to Front"; break;
    // Services (the macOS services of other applications) and Hide Others
    // (hiding other applications) have no counterpart in a GTK application.
    case StandardItem::Services:
    case StandardItem::HideOthers:
    case StandardItem::Separator: return;
  }
  const StandardAction* standard = standard_action(item);
  g_menu_append(section, menu_label(label).c_str(), (std::string("app.") + standard->action).c_str());
}

void MenuRenderer::show_about() {
  GtkWindow* parent = gtk_application_get_active_window(backend_.application());
  if (about_dialog_) {
    gtk_window_present(GTK_WINDOW(about_dialog_));
    return;
  }
  about_dialog_ = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(about_dialog_);
  gtk_about_dialog_set_program_name(about, about_.name.c_str());
  gtk_about_dialog_set_version(about, about_.version.c_str());
  gtk_about_dialog_set_copyright(about, about_.copyright.c_str());
  if (!about_.website.empty()) gtk_about_dialog_set_website(about, about_.website.c_str());
  if (!about_.website_label.empty()) gtk_about_dialog_set_website_label(about, about_.website_label.c_str());
  const auto& icon = about_.icon;
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* logo = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_about_dialog_set_logo(about, logo);
    g_object_unref(logo);
    g_bytes_unref(pixels);
  } else {
    gtk_about_dialog_set_logo_icon_name(about, nullptr);
  }
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(about_dialog_), parent);
  g_signal_connect(about_dialog_, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(about_dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MenuRenderer*>(self)->about_dialog_ = nullptr;
                   }),
                   this);
  gtk_widget_show(about_dialog_);
}

}  // namespace orvel::platform::gtk
