// A stand-in for the desktop's clipboard manager, an X client of its own: it
// owns CLIPBOARD_MANAGER, and when a program that ends asks it to save the
// clipboard (SAVE_TARGETS), it takes the clipboard's text from that program,
// answers, and from then on serves the text as the clipboard's owner, so that
// it can still be pasted once the program is gone. It reports on standard
// output, one line each: "ready", "save-targets <target names>", "saved <text>".
//   clipboard_manager [--silent]
// --silent: takes the request to save and never answers it, as a manager that hangs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Atoms {
  Atom manager, clipboard, save_targets, targets, utf8, transfer;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The whole value of `property` on `window`, as raw items of its format.
std::vector<unsigned char> read_property(Display* display, Window window, Atom property, Atom& type, int& format,
                                         unsigned long& items) {
  unsigned char* data = nullptr;
  unsigned long after = 0;
  std::vector<unsigned char> value;
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success) {
    return value;
  }
  if (data) {
    std::size_t bytes = items * (format == 32 ? sizeof(long) : format / 8);
    value.assign(data, data + bytes);
    XFree(data);
  }
  return value;
}

std::string target_names(Display* display, Window requestor, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  auto value = read_property(display, requestor, property, type, format, items);
  std::string names;
  if (type != XA_ATOM || format != 32) return names;
  const long* atoms = reinterpret_cast<const long*>(value.data());
  for (unsigned long i = 0; i < items; ++i) {
    char* name = XGetAtomName(display, static_cast<Atom>(atoms[i]));
    if (!name) continue;
    names += (names.empty() ? "" : " ") + std::string(name);
    XFree(name);
  }
  return names;
}

void answer(Display* display, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// Asks the clipboard's owner for its text and waits for the answer.
std::string fetch_text(Display* display, Window window, const Atoms& atoms, Time time) {
  XConvertSelection(display, atoms.clipboard, atoms.utf8, atoms.transfer, window, time);
  XEvent event;
  for (;;) {
    XNextEvent(display, &event);
    if (event.type == SelectionNotify && event.xselection.requestor == window) break;
  }
  if (event.xselection.property == None) return "";
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  auto value = read_property(display, window, atoms.transfer, type, format, items);
  XDeleteProperty(display, window, atoms.transfer);
  return std::string(value.begin(), value.end());
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = argc > 1 && std::strcmp(argv[1], "--silent") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "clipboard_manager: cannot open the display\n");
    return 2;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atoms atoms{XInternAtom(display, "CLIPBOARD_MANAGER", False), XInternAtom(display, "CLIPBOARD", False),
              XInternAtom(display, "SAVE_TARGETS", False),      XInternAtom(display, "TARGETS", False),
              XInternAtom(display, "UTF8_STRING", False),       XInternAtom(display, "ORVEL_SAVED", False)};
  XSetSelectionOwner(display, atoms.manager, window, CurrentTime);
  if (XGetSelectionOwner(display, atoms.manager) != window) {
    std::fprintf(stderr, "clipboard_manager: CLIPBOARD_MANAGER is taken\n");
    return 2;
  }
  say("ready");

  std::string saved;
  bool holds_clipboard = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) holds_clipboard = false;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    // Clients of old give no property: the target names it then.
    Atom property = request.property == None ? request.target : request.property;
    if (request.selection == atoms.manager && request.target == atoms.save_targets) {
      say("save-targets " + target_names(display, request.requestor, property));
      if (silent) continue;
      saved = fetch_text(display, window, atoms, request.time);
      say("saved " + saved);
      answer(display, request, property);
      XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
      holds_clipboard = XGetSelectionOwner(display, atoms.clipboard) == window;
    } else if (request.selection == atoms.clipboard && holds_clipboard && request.target == atoms.targets) {
      long offered[] = {static_cast<long>(atoms.targets), static_cast<long>(atoms.utf8)};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 2);
      answer(display, request, property);
    } else if (request.selection == atoms.clipboard && holds_clipboard && request.target == atoms.utf8) {
      XChangeProperty(display, request.requestor, property, atoms.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
      answer(display, request, property);
    } else {
      answer(display, request, None);
    }
  }
}
