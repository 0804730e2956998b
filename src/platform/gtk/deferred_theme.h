#pragma once

namespace orvel::platform::gtk {

// GTK parses its theme's style sheet for the first widget of any kind, a few
// tens of milliseconds, and WebKit starts a web process only for a web view,
// which is a widget: left alone, the parse delays the web process, the longest
// part of start-up. The first widgets are styled with an empty theme instead,
// and the real one is parsed once the web process is on its way; no window is
// shown before, so nobody sees the difference.
class DeferredTheme {
 public:
  // Before GTK starts and before the program has threads of its own (it
  // changes the environment). A theme the user chose through GTK_THEME is left alone.
  static DeferredTheme begin();

  // Once GTK is up and before any widget, child process or thread of the
  // program's: GTK takes the empty theme, and the variable that chose it is gone again.
  void settle();

  // Parses the theme GTK would have used from the start.
  void load();

 private:
  explicit DeferredTheme(bool deferred) : deferred_(deferred) {}
  bool deferred_;
};

}  // namespace orvel::platform::gtk
