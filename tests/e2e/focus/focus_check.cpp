// The shell's own windows on the real GTK window layer for a test script that
// drives them with real input: the main window on a portal served on the
// loopback, with the program's menu bar and menu actions, and closing the main
// window ends the program with status 0. The script asks for popups (opened by
// the portal's own script) and document windows and reads what it needs over
// standard input and output, one line each way:
//   windows                 {"main": <X window id>, "portal-1": ..., ...} (windows on screen)
//   eval <label> <script>   {"value": <the script's value as text, or null>}
//   document                {} once a document window is asked for
//   item <label> <text>     {"x": ..., "y": ...}: the centre, on the screen, of the
//                           entry <text> of that window's menu bar ({} when none)
//   menu-item <text>        {"x": ..., "y": ..., "window": <label>}: the centre of the
//                           entry <text> of an open menu and the window whose menu bar opened it
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/main_window_events.h"
#include "command_lines.h"
#include "local_http_server.h"
#include "menu/menu_actions.h"
#include "menu/menu_bar.h"
#include "platform/app.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"
#include "portal_shell.h"
#include "run_on_gtk.h"
#include "windows/document_window.h"
#include "windows/portal_window.h"

namespace {

using namespace orvel;
using nlohmann::json;
using testing::reply;
using testing::reply_with_script_value;

std::string field_page(const std::string& text) {
  return "<!doctype html><title>page</title><body style='margin:40px'>"
         "<input id=field autofocus style='width:400px' value='" + text + "'>";
}

std::shared_ptr<platform::gtk::GtkWebWindow> gtk_window_of(platform::App& app, const std::string& label) {
  return std::dynamic_pointer_cast<platform::gtk::GtkWebWindow>(app.find_window(label));
}

// The first menu entry labelled `text` below `widget` that is on screen.
GtkWidget* find_entry(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_MENU_ITEM(widget) && gtk_widget_get_mapped(widget)) {
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    if (label && text == label) return widget;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next) found = find_entry(GTK_WIDGET(c->data), text);
    g_list_free(children);
  }
  return found;
}

json centre_on_screen(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GtkAllocation area{};
  gtk_widget_get_allocation(widget, &area);
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, area.width / 2, area.height / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
  return {{"x", origin_x + x}, {"y", origin_y + y}};
}

// The label of the shell window whose menu bar `menu_widget` hangs from.
std::string owner_of(platform::App& app, GtkWidget* menu_widget) {
  GtkWidget* widget = menu_widget;
  while (widget) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    for (auto& window : app.windows()) {
      auto gtk = std::dynamic_pointer_cast<platform::gtk::GtkWebWindow>(window);
      if (gtk && GTK_WIDGET(gtk->gtk_window()) == toplevel) return window->label();
    }
    GtkWidget* menu = GTK_IS_WINDOW(toplevel) ? gtk_bin_get_child(GTK_BIN(toplevel)) : nullptr;
    widget = GTK_IS_MENU(menu) ? gtk_menu_get_attach_widget(GTK_MENU(menu)) : nullptr;
  }
  return "";
}

void answer_command(platform::App& app, const std::shared_ptr<Shell>& shell, const std::string& line) {
  auto space = line.find(' ');
  std::string command = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (command == "windows") {
    json windows = json::object();
    for (auto& window : app.windows()) {
      auto gtk = std::dynamic_pointer_cast<platform::gtk::GtkWebWindow>(window);
      if (!gtk || !gtk->gtk_window() || !gtk_widget_get_mapped(GTK_WIDGET(gtk->gtk_window()))) continue;
      windows[window->label()] = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gtk->gtk_window())));
    }
    reply(windows);
  } else if (command == "eval") {
    auto split = rest.find(' ');
    auto window = gtk_window_of(app, rest.substr(0, split));
    if (!window || split == std::string::npos) return reply({{"value", nullptr}});
    reply_with_script_value(window->web_view(), rest.substr(split + 1));
  } else if (command == "document") {
    windows::open_document_window(app, shell, url::Url::parse("about:blank").value());
    reply(json::object());
  } else if (command == "item") {
    auto split = rest.find(' ');
    auto window = gtk_window_of(app, rest.substr(0, split));
    GtkWidget* entry = window && split != std::string::npos
                           ? find_entry(GTK_WIDGET(window->gtk_window()), rest.substr(split + 1))
                           : nullptr;
    reply(entry ? centre_on_screen(entry) : json::object());
  } else if (command == "menu-item") {
    json answer = json::object();
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
      if (!GTK_IS_MENU(child) || !gtk_widget_get_mapped(GTK_WIDGET(t->data))) continue;
      if (GtkWidget* entry = find_entry(child, rest)) {
        answer = centre_on_screen(entry);
        answer["window"] = owner_of(app, entry);
        break;
      }
    }
    g_list_free(toplevels);
    reply(answer);
  } else {
    reply({{"error", "unknown command: " + command}});
  }
}

}  // namespace

int main() {
  testing::LocalHttpServer server;
  server.route("/portal", testing::html_page(field_page("text of the main window")));
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
    server.route(std::string("/popup/") + name, testing::html_page(field_page(std::string("text of popup ") + name)));
  }
  auto shell = testing::portal_shell(server, "/portal");

  platform::AppBuilder builder;
  builder.manage(shell);
  builder.on_menu_event(menu::handle_menu_event);
  builder.setup([shell, &server](platform::App& app) -> Result<void> {
    if (auto installed = menu::install_menu_bar(app, *shell, {}, false); !installed) return installed;
    auto page = url::Url::parse(server.url("/portal")).value();
    auto spec = windows::build_portal_window(app, shell, "main", platform::FirstUrl::external(page), 900, 600, 640, 480);
    spec.position = platform::LogicalPosition{0, 0};
    auto window = app.build_window(std::move(spec));
    if (!window) return Unexpected<Error>{window.error()};
    if (auto focused = (*window)->set_focus(); !focused) return focused;
    (*window)->add_event_handler([&app](const platform::WindowEvent& event) { app::on_main_window_event(app, event); });
    testing::answer_command_lines([&app, shell](const std::string& line) { answer_command(app, shell, line); });
    return {};
  });
  orvel::testing::run_on_gtk(builder);
}
