#include "platform/gtk/session_end.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace orvel::platform::gtk {

void SessionEnd::watch(GtkApplication* application, std::function<void()> quit) {
  quit_ = std::move(quit);
  // GTK names the application to the session manager by its id, and has none
  // to give without one.
  if (g_application_get_application_id(G_APPLICATION(application))) {
    g_object_set(application, "register-session", TRUE, nullptr);
    g_signal_connect(application, "query-end", G_CALLBACK(on_query_end), this);
  }
  terminate_source_ = g_unix_signal_add(SIGTERM, on_signal, this);
  hang_up_source_ = g_unix_signal_add(SIGHUP, on_signal, this);
}

void SessionEnd::stop_watching_signals() {
  // GLib gives a signal its default handling back when its last source goes.
  if (terminate_source_ != 0) g_source_remove(std::exchange(terminate_source_, 0));
  if (hang_up_source_ != 0) g_source_remove(std::exchange(hang_up_source_, 0));
}

gboolean SessionEnd::on_signal(gpointer self) {
  auto* session = static_cast<SessionEnd*>(self);
  session->stop_watching_signals();
  session->quit_();
  return G_SOURCE_REMOVE;
}

// The session manager asks whether the session may end; GTK says yes for the
// program once this returns. A macOS application quits when asked at log-out,
// and so does this one.
void SessionEnd::on_query_end(GtkApplication*, gpointer self) { static_cast<SessionEnd*>(self)->quit_(); }

}  // namespace orvel::platform::gtk
