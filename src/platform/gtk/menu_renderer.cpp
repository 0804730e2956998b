/*
 * Builds the application's GTK menu bar from a MenuBar description and turns every entry into a
 * GAction that the menu model names by "app." or "win." prefix. Actions that need a window are
 * registered again on each window, with a Command that holds a weak pointer to that window, and
 * actions of the whole application are registered once on the GtkApplication. Every activation
 * ends in run(), which either hands an own item's id to the application or carries out a standard
 * item on the window the user is in. Each install() first removes the own items of the previous
 * install, so a menu bar can be replaced at any time. The About dialog is created on demand and
 * kept until it is closed.
 */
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
  // Each underscore is doubled so GTK shows it literally instead of reading it as a mnemonic
  // marker, e.g. "Save_As" becomes "Save__As".
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

std::string trimmed(std::string_view text) {
  // Text made only of spaces, tabs and line breaks gives an empty string; "  Notes \n" gives
  // "Notes".
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// A check item's mark lives in the state of its boolean action.
class ActionCheckItem final : public CheckMenuItem {
 public:
  // Takes its own reference on the action, so the item stays usable after add_check_item drops the
  // reference it got from add_action.
  ActionCheckItem(std::string id, GSimpleAction* action)
      : id_(std::move(id)), action_(GObjectRef<GSimpleAction>::retain(action)) {}
  const std::string& id() const override { return id_; }
  Result<void> set_checked(bool checked) override {
    // Setting the state directly moves the mark without activating the action, so run() is not
    // called and no menu event is dispatched.
    g_simple_action_set_state(action_.get(), g_variant_new_boolean(checked));
    return {};
  }
  bool is_checked() const override {
    // g_action_get_state hands back a new reference, released below; an action with no state reads
    // as unchecked.
    GVariant* state = g_action_get_state(G_ACTION(action_.get()));
    bool checked = state && g_variant_get_boolean(state);
    if (state) g_variant_unref(state);
    return checked;
  }

 private:
  std::string id_;
  GObjectRef<GSimpleAction> action_;
};

// Commands that act on a window are actions of each window ("win."): a shortcut
// activates the action of the window it was typed in and a menu bar the action
// of its own window, so the command knows where the user is. The others are
// actions of the application ("app.").
enum class Scope { Application, Window };

// One row per standard item that has an action; Services, HideOthers and Separator have no row.
struct StandardAction {
  StandardItem item;
  Scope scope;
  const char* action;       // "standard.<name>" in the scope's action map
  const char* accelerator;  // nullptr for none
};

// The editing items have no shortcut of the application's: GTK runs a window's
// accelerators before the focused web view sees a key, so binding Ctrl+C and
// the like would take them from the page. The web view handles them itself.
constexpr std::array<StandardAction, 15> kStandardActions{{
    {StandardItem::About, Scope::Window, "standard.about", nullptr},
    {StandardItem::Hide, Scope::Application, "standard.hide", "<Primary>h"},
    {StandardItem::ShowAll, Scope::Application, "standard.show-all", nullptr},
    {StandardItem::Quit, Scope::Application, "standard.quit", "<Primary>q"},
    {StandardItem::CloseWindow, Scope::Window, "standard.close-window", "<Primary>w"},
    {StandardItem::Undo, Scope::Window, "standard.undo", nullptr},
    {StandardItem::Redo, Scope::Window, "standard.redo", nullptr},
    {StandardItem::Cut, Scope::Window, "standard.cut", nullptr},
    {StandardItem::Copy, Scope::Window, "standard.copy", nullptr},
    {StandardItem::Paste, Scope::Window, "standard.paste", nullptr},
    {StandardItem::SelectAll, Scope::Window, "standard.select-all", nullptr},
    {StandardItem::Fullscreen, Scope::Window, "standard.fullscreen", "F11"},
    {StandardItem::Minimize, Scope::Window, "standard.minimize", "<Primary>m"},
    {StandardItem::Maximize, Scope::Window, "standard.maximize", nullptr},
    {StandardItem::BringAllToFront, Scope::Application, "standard.bring-all-to-front", nullptr},
}};

// Linear search of the fifteen rows; nullptr only for items without a row, which add_standard_item
// filters out before it calls this.
const StandardAction* standard_action(StandardItem item) {
  for (auto& action : kStandardActions) {
    if (action.item == item) return &action;
  }
  return nullptr;
}

// For example, Scope::Window and "standard.copy" give "win.standard.copy", the name a menu item or
// accelerator uses.
std::string detailed_name(Scope scope, std::string_view action) {
  return (scope == Scope::Window ? "win." : "app.") + std::string(action);
}

// GTK takes a null-terminated list, so the single accelerator is followed by nullptr.
void set_accelerator(GtkApplication* application, const std::string& detailed, const char* accelerator) {
  const char* accels[] = {accelerator, nullptr};
  gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
}

// Does nothing once the window's view has been destroyed and web_view() returns nullptr.
void edit(GtkWebWindow& window, const char* command) {
  if (window.web_view()) webkit_web_view_execute_editing_command(window.web_view(), command);
}

}  // namespace

// What an action runs when activated: a standard item or an own item's id, and
// the window whose action it is (none for the application's actions).
struct MenuRenderer::Command {
  // Handlers reach the renderer through this pointer, so the renderer must outlive every action it
  // created.
  MenuRenderer* renderer;
  std::optional<StandardItem> standard;
  std::string own_id;
  // Weak, so a window's own actions do not keep the window alive; empty for application actions.
  std::weak_ptr<GtkWebWindow> window;
};

// Application-scope standard actions are created once here, while accelerators are set for every
// standard action that has one, including "win." actions that each window only gains later in
// add_window_actions.
MenuRenderer::MenuRenderer(GtkBackend& backend) : backend_(backend) {
  GtkApplication* application = backend_.application();
  for (auto& standard : kStandardActions) {
    if (standard.scope == Scope::Application) {
      // The action map holds its own reference, so the one returned by add_action is dropped at
      // once.
      g_object_unref(add_action(G_ACTION_MAP(application), standard.action, Command{this, standard.item, {}, {}}));
    }
    if (standard.accelerator) {
      set_accelerator(application, detailed_name(standard.scope, standard.action), standard.accelerator);
    }
  }
}

MenuRenderer::~MenuRenderer() {
  // Destroying the dialog also runs its destroy handler, which clears about_dialog_.
  if (about_dialog_) gtk_widget_destroy(about_dialog_);
}

// The Command is copied to the heap and owned by the signal closure; the destroy notify deletes it
// when the handler goes away with the action, so no Command outlives its action.
GSimpleAction* MenuRenderer::add_action(GActionMap* map, const std::string& name, Command command,
                                        GVariant* state) {
  GSimpleAction* action =
      state ? g_simple_action_new_stateful(name.c_str(), nullptr, state) : g_simple_action_new(name.c_str(), nullptr);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        auto& command = *static_cast<Command*>(data);
        command.renderer->run(command);
      }),
      new Command(std::move(command)), [](gpointer data, GClosure*) { delete static_cast<Command*>(data); },
      GConnectFlags{});
  g_action_map_add_action(map, G_ACTION(action));
  return action;
}

void MenuRenderer::add_window_actions(GtkWebWindow& window) {
  // A destroyed window has no GtkWindow and so gets no actions.
  if (!window.gtk_window()) return;
  GActionMap* map = G_ACTION_MAP(window.gtk_window());
  // shared_from_this needs the window to be owned by a shared_ptr already, as create() returns it.
  auto self = window.shared_from_this();
  for (auto& standard : kStandardActions) {
    if (standard.scope == Scope::Window) {
      g_object_unref(add_action(map, standard.action, Command{this, standard.item, {}, self}));
    }
  }
  // Own items come from the last install, with the enabled flag they were given there.
  for (auto& item : own_window_items_) {
    GSimpleAction* action = add_action(map, item.id, Command{this, std::nullopt, item.id, self});
    g_simple_action_set_enabled(action, item.enabled);
    g_object_unref(action);
  }
}

// The application picks the target starting from the window the command came from; the cast yields
// null if that target is not a GtkWebWindow.
std::shared_ptr<GtkWebWindow> MenuRenderer::window_user_is_in(const std::shared_ptr<GtkWebWindow>& from) const {
  return std::dynamic_pointer_cast<GtkWebWindow>(backend_.app().window_user_is_in(from));
}

// from is null for application actions, or when the action's window has already been destroyed.
void MenuRenderer::run(const Command& command) {
  auto from = command.window.lock();
  if (!command.standard) {
    backend_.app().dispatch_menu_event(command.own_id, from);
    return;
  }
  switch (*command.standard) {
    case StandardItem::Hide:
      // Hide, Show All and Bring All to Front act on every web window, not only the one the user
      // is in.
      for (auto& w : backend_.web_windows()) gtk_window_iconify(w->gtk_window());
      return;
    case StandardItem::ShowAll:
      for (auto& w : backend_.web_windows()) gtk_window_deiconify(w->gtk_window());
      return;
    case StandardItem::BringAllToFront:
      for (auto& w : backend_.web_windows()) gtk_window_present(w->gtk_window());
      return;
    case StandardItem::Quit:
      backend_.app().exit(0);
      return;
    default:
      break;
  }
  // About is shown even without a window, then simply has no parent.
  auto target = window_user_is_in(from);
  if (*command.standard == StandardItem::About) {
    show_about(target ? target->gtk_window() : nullptr);
    return;
  }
  // Without a window the user is in there is nothing to close and no page to edit.
  if (!target || !target->gtk_window()) return;
  GtkWindow* window = target->gtk_window();
  switch (*command.standard) {
    case StandardItem::CloseWindow: (void)target->close(); break;
    case StandardItem::Undo: edit(*target, WEBKIT_EDITING_COMMAND_UNDO); break;
    case StandardItem::Redo: edit(*target, WEBKIT_EDITING_COMMAND_REDO); break;
    case StandardItem::Cut: edit(*target, WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::Copy: edit(*target, WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::Paste: edit(*target, WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::SelectAll: edit(*target, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StandardItem::Fullscreen:
      // The toggle happens only when the current state can be read; a failed query leaves the
      // window as it is.
      if (auto fullscreen = target->is_fullscreen()) (void)target->set_fullscreen(!*fullscreen);
      break;
    case StandardItem::Minimize: gtk_window_iconify(window); break;
    case StandardItem::Maximize:
      // Maximize toggles, so a second activation restores the window.
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
    default: break;
  }
}

// Own actions and their accelerators from the previous install are removed first, so an id can
// appear again in the new bar without clashing with the old action.
Result<InstalledMenu> MenuRenderer::install(const MenuBar& bar) {
  GtkApplication* application = backend_.application();
  const char* none[] = {nullptr};
  for (auto& id : own_application_items_) {
    g_action_map_remove_action(G_ACTION_MAP(application), id.c_str());
    gtk_application_set_accels_for_action(application, detailed_name(Scope::Application, id).c_str(), none);
  }
  for (auto& item : own_window_items_) {
    for (auto& window : backend_.web_windows()) {
      if (window->gtk_window()) g_action_map_remove_action(G_ACTION_MAP(window->gtk_window()), item.id.c_str());
    }
    gtk_application_set_accels_for_action(application, detailed_name(Scope::Window, item.id).c_str(), none);
  }
  own_application_items_.clear();
  own_window_items_.clear();
  about_ = bar.about;
  const char* system_name = g_get_application_name();
  // The bar's About name is used when set, otherwise GLib's application name; e.g. an empty name
  // with an application name of "Notes" gives "Notes". Either way, surrounding whitespace is
  // trimmed.
  application_name_ = trimmed(bar.about.name.empty() && system_name ? system_name : bar.about.name);

  InstalledMenu installed;
  auto model = GObjectRef<GMenu>::adopt(g_menu_new());
  for (auto& submenu : bar.submenus) {
    auto menu = GObjectRef<GMenu>::adopt(g_menu_new());
    auto section = GObjectRef<GMenu>::adopt(g_menu_new());
    for (auto& entry : submenu.entries) {
      if (auto* item = std::get_if<MenuItem>(&entry)) {
        // The first invalid item ends the install with its error, before the new model is stored
        // or set.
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
    // Entries after the last separator form the final section.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    g_menu_append_submenu(model.get(), menu_label(submenu.title).c_str(), G_MENU_MODEL(menu.get()));
  }
  // The Windows and Help menus have no special place in a GTK menu bar. An
  // application that is not registered yet gets its menu bar as it registers.
  if (g_application_get_is_registered(G_APPLICATION(application))) {
    // Setting the model on the application lets GTK show it as the menu bar of its windows.
    gtk_application_set_menubar(application, G_MENU_MODEL(model.get()));
  }
  // The new model is kept, replacing any earlier one.
  model_ = std::move(model);
  // Existing windows get actions for the new own items, and the renamed standard actions for their
  // "win." entries.
  for (auto& window : backend_.web_windows()) add_window_actions(*window);
  return installed;
}

// A plain item acts where the user is (print and reload on that window's
// page), so it is an action of each window; a check item's mark belongs to the
// whole application.
Result<void> MenuRenderer::add_own_item(GMenu* section, const MenuItem& item) {
  // The id becomes a GAction name, so it must be one GLib accepts.
  if (!g_action_name_is_valid(item.id.c_str())) return fail("a menu item id cannot name an action: " + item.id);
  std::string detailed = detailed_name(Scope::Window, item.id);
  if (item.accelerator) {
    auto accelerator = gtk_accelerator(*item.accelerator);
    // A shortcut that cannot be converted fails the item before it is recorded or appended.
    if (!accelerator) return Unexpected<Error>{accelerator.error()};
    set_accelerator(backend_.application(), detailed, accelerator->c_str());
  }
  // Recorded so add_window_actions creates the action on each window and the next install can
  // remove it.
  own_window_items_.push_back(OwnWindowItem{item.id, item.enabled});
  // Only the menu entry is made here; the "win." action that it names is created per window in
  // add_window_actions.
  g_menu_append(section, menu_label(item.label).c_str(), detailed.c_str());
  return {};
}

Result<void> MenuRenderer::add_check_item(GMenu* section, const CheckMenuItemSpec& item, InstalledMenu& installed) {
  if (!g_action_name_is_valid(item.id.c_str())) return fail("a menu item id cannot name an action: " + item.id);
  // A boolean state makes GTK draw the item with a check mark. With an activate
  // handler connected the action does not toggle itself: the handler sets the mark.
  GSimpleAction* action = add_action(G_ACTION_MAP(backend_.application()), item.id,
                                     Command{this, std::nullopt, item.id, {}}, g_variant_new_boolean(item.checked));
  // Enabled state is fixed at install; the returned check item only changes the mark.
  g_simple_action_set_enabled(action, item.enabled);
  // Keyed by id, so a later check item with the same id replaces the earlier entry.
  installed.check_items[item.id] = std::make_shared<ActionCheckItem>(item.id, action);
  g_object_unref(action);
  own_application_items_.push_back(item.id);
  g_menu_append(section, menu_label(item.label).c_str(), detailed_name(Scope::Application, item.id).c_str());
  return {};
}

// Labels that contain the application name use application_name_ from install(), e.g. "Notes"
// gives "About Notes" and "Quit Notes".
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
  // standard cannot be null here, because the items without a table row returned above.
  g_menu_append(section, menu_label(label).c_str(), detailed_name(standard->scope, standard->action).c_str());
}

void MenuRenderer::show_about(GtkWindow* parent) {
  // At most one dialog exists; asking again raises the open one.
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
  // The pixel buffer must match the size exactly, four bytes per pixel; a 2 by 2 icon needs 16
  // bytes. Any other size or a zero dimension leaves out the image.
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // Rows are packed with no padding, so the stride is width times four, and the fourth byte of
    // each pixel is alpha.
    GdkPixbuf* logo = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_about_dialog_set_logo(about, logo);
    // The dialog keeps its own reference to the logo, so both local references can be released.
    g_object_unref(logo);
    g_bytes_unref(pixels);
  } else {
    gtk_about_dialog_set_logo_icon_name(about, nullptr);
  }
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(about_dialog_), parent);
  // Any response closes the dialog, and the destroy handler clears about_dialog_, so the next
  // request builds a fresh dialog from the current about_ data.
  g_signal_connect(about_dialog_, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(about_dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<MenuRenderer*>(self)->about_dialog_ = nullptr;
                   }),
                   this);
  gtk_widget_show(about_dialog_);
}

}  // namespace orvel::platform::gtk
