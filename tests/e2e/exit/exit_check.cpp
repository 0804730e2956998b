// Runs the GTK window layer's real event loop with the main window and two
// more windows open, then ends the main window (closing it, or choosing Quit)
// and exits with the loop's code: the test expects 0. With quit-with-dialog a
// message dialog is open on the main window when Quit is chosen: it must have
// answered (Cancel) by the time the loop ends.
//   exit_check close-main|quit|quit-with-dialog
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/main_window_events.h"
#include "platform/app.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "run_on_gtk.h"

namespace {

using namespace orvel;

platform::WindowSpec blank(std::string label) {
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.first_url = {platform::FirstUrl::Kind::External, "about:blank"};
  spec.inner_size = {640, 480};
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  bool with_dialog = argc > 1 && std::strcmp(argv[1], "quit-with-dialog") == 0;
  bool quit = with_dialog || (argc > 1 && std::strcmp(argv[1], "quit") == 0);
  platform::AppBuilder builder;
  builder.setup([quit, with_dialog](platform::App& app) -> Result<void> {
    platform::MenuBar bar;
    bar.submenus = {{"Test", {platform::StandardItem::Quit}}};
    if (auto installed = app.backend().install_menu(bar); !installed) return Unexpected<Error>{installed.error()};
    auto main = app.build_window(blank("main"));
    if (!main) return Unexpected<Error>{main.error()};
    (*main)->add_event_handler([&app](const platform::WindowEvent& event) { app::on_main_window_event(app, event); });
    for (const char* other : {"portal-1", "document-2"}) {
      if (auto built = app.build_window(blank(other)); !built) return Unexpected<Error>{built.error()};
    }
    if (with_dialog) {
      platform::MessageDialog dialog{"Update available", "A new version is ready.", platform::DialogLevel::Info,
                                     std::pair<std::string, std::string>{"Update", "Later"}, "main"};
      app.backend().show_dialog(std::move(dialog), [](platform::DialogAnswer answer) {
        std::cerr << "the dialog answered " << answer.label << "\n";
      });
    }
    // Once the windows are up, the main window is ended while the others stay open.
    struct Ending {
      platform::App* app;
      bool quit;
    };
    g_timeout_add_once(
        800,
        [](gpointer data) {
          auto ending = std::unique_ptr<Ending>(static_cast<Ending*>(data));
          std::cerr << "windows open: " << ending->app->windows().size() << "\n";
          if (ending->quit) {
            g_action_group_activate_action(G_ACTION_GROUP(g_application_get_default()), "standard.quit", nullptr);
          } else {
            (void)ending->app->find_window("main")->close();
          }
        },
        new Ending{&app, quit});
    return {};
  });
  orvel::testing::run_on_gtk(builder);
}
