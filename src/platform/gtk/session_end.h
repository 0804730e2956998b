#pragma once
// The end of the desktop session, which ends the program the way Quit does:
// the session's service manager sends SIGTERM, a hang-up sends SIGHUP, and a
// session manager tells the applications it registered that the session is
// about to end.
#include <gtk/gtk.h>

#include <functional>

namespace orvel::platform::gtk {

class SessionEnd {
 public:
  SessionEnd() = default;
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // Main thread, before the application registers (a session manager learns
  // of it as it registers). `quit` runs on the main thread at the session's end.
  void watch(GtkApplication* application, std::function<void()> quit);

  // Main thread, once the program is ending: SIGTERM and SIGHUP have their
  // default effect again, so that another one ends the process at once.
  void stop_watching_signals();

 private:
  static gboolean on_signal(gpointer self);
  static void on_query_end(GtkApplication*, gpointer self);

  std::function<void()> quit_;
  guint terminate_source_ = 0;
  guint hang_up_source_ = 0;
};

}  // namespace orvel::platform::gtk
