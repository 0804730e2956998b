#!/usr/bin/python3
"""Window commands act on the window the user is in, whatever other windows the
portal opened and in whatever order they appeared.

Runs inside with_display.sh, without a window manager or under openbox, whose
focus-stealing prevention is set to keep every new window in the background
(focusNew off), as a window manager may do with windows a script opened. The
shell's windows come from focus_check (a portal on the loopback, the program's
menu bar and menu actions); the input is real: XTEST keys and clicks through
xdotool, the X input focus read back with `xdotool getwindowfocus`, and the
clipboard read by another X client.

1. The main window has the focus and a popup (window.open with a size), a popup
   opened with noopener and a document window appeared after it without ever
   getting it: Ctrl+A, Ctrl+C copy the main window's field; Select All and Copy
   chosen from the main window's Edit menu copy it too.
2. A popup has the focus and more windows appear after it: Ctrl+W closes that
   popup only. Close Window chosen from another popup's File menu, while the
   focus is elsewhere, closes that other popup only.
3. The main window has the focus again and more windows appear after it: Ctrl+W
   ends the program with status 0 within a few seconds, with all of them open.
"""
import argparse
import os
import subprocess
import sys
import time

import gi

from e2e_checks import LineProgram, check, failures, poll, run, wait_for

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

MAIN_TEXT = "text of the main window"
MENU_TEXT = "chosen in the main window's Edit menu"

# Only what the test needs: new windows never take the focus by themselves; no
# key or mouse bindings of the window manager's own.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>no</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


class Program(LineProgram):
    """focus_check, answering one command line with one JSON line."""

    def __init__(self, executable):
        super().__init__([executable])

    def windows(self):
        return self.ask("windows") if self.running() else {}

    def eval(self, label, script):
        return self.ask(f"eval {label} {script}")["value"]


def start_openbox():
    config = os.path.join(os.environ["HOME"], "openbox-rc.xml")
    with open(config, "w") as file:
        file.write(OPENBOX_CONFIG)
    openbox = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 10, "openbox to start")
    return openbox


class Session:
    def __init__(self, program, window_manager):
        self.program = program
        self.window_manager = window_manager
        self.clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

    # ---- windows and focus ----

    def xid(self, label):
        return wait_for(lambda: self.program.windows().get(label), 15, f"the window {label} on screen")

    def focus(self, label):
        """Gives `label` the X input focus as the user would: through the window
        manager where there is one, else directly."""
        window = str(self.xid(label))
        how = "windowactivate" if self.window_manager != "none" else "windowfocus"
        subprocess.run(["xdotool", how, "--sync", window], check=True, timeout=10)
        wait_for(lambda: self.x_focus() == window, 5, f"the X input focus on {label}")

    def x_focus(self):
        return run("xdotool", "getwindowfocus")

    def expect_focus(self, label, when):
        window = str(self.xid(label))
        return check(poll(lambda: self.x_focus() == window, 1), f"{when}: the X input focus is not on {label}")

    def open_popup(self, label, path, features):
        self.program.eval("main", f"window.open('{path}', '_blank', '{features}'); 1")
        self.xid(label)
        wait_for(lambda: self.program.eval(label, "document.getElementById('field').value") ==
                 "text of popup " + path[-1], 15, f"the page of {label}")

    def open_document(self, label):
        self.program.ask("document")
        self.xid(label)

    def still_open(self, labels, when):
        open_now = self.program.windows()
        for label in labels:
            check(label in open_now, f"{when}: {label} closed")
            if label in open_now:
                check("Map State: IsViewable" in run("xwininfo", "-id", str(open_now[label])),
                      f"{when}: {label} is not on screen")

    # ---- input ----

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=10)

    def click_at(self, point):
        subprocess.run(["xdotool", "mousemove", "--sync", str(point["x"]), str(point["y"]), "click", "1"],
                       check=True, timeout=10)

    def choose(self, label, menu, entry):
        """Chooses `entry` of the menu `menu` in the menu bar of `label` with real
        clicks; false when the menu that opened is not that window's."""
        subprocess.run(["xdotool", "windowraise", str(self.xid(label))], check=True, timeout=10)
        title = wait_for(lambda: self.program.ask(f"item {label} {menu}"), 5, f"{menu} in the menu bar of {label}")
        time.sleep(0.3)  # the raise reaches the screen
        self.click_at(title)
        item = wait_for(lambda: self.program.ask(f"menu-item {entry}"), 5, f"the entry {entry} on screen")
        if not check(item["window"] == label, f"the {menu} menu that opened belongs to {item['window']}, not {label}"):
            self.keys("Escape")
            return False
        self.click_at(item)
        return True

    def clipboard_text(self):
        return self.clipboard.wait_for_text()

    def wait_for_clipboard(self, expected):
        return poll(lambda: self.clipboard_text() == expected, 5)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--window-manager", choices=["none", "openbox"], required=True)
    args = parser.parse_args()
    openbox = start_openbox() if args.window_manager == "openbox" else None

    program = Program(args.program)
    session = Session(program, args.window_manager)
    try:
        session.xid("main")
        wait_for(lambda: program.eval("main", "document.getElementById('field').value") == MAIN_TEXT, 20,
                 "the main window's page")

        # ---- 1. the clipboard takes the main window's text ----
        session.focus("main")
        session.open_popup("portal-1", "/popup/a", "left=960,top=120,width=800,height=600")
        session.open_popup("portal-2", "/popup/b", "noopener,left=980,top=560,width=800,height=500")
        session.open_document("document-3")
        session.expect_focus("main", "with the popups and the document open")
        check(program.eval("main", "document.activeElement.id") == "field", "the main window's field has no focus")
        session.keys("ctrl+a")
        session.keys("ctrl+c")
        check(session.wait_for_clipboard(MAIN_TEXT),
              f"Ctrl+A, Ctrl+C in the main window put {session.clipboard_text()!r} on the clipboard")
        program.eval("main", f"var f = document.getElementById('field'); f.value = \"{MENU_TEXT}\"; f.focus(); 1")
        if session.choose("main", "Edit", "Select All") and session.choose("main", "Edit", "Copy"):
            check(session.wait_for_clipboard(MENU_TEXT),
                  f"Select All and Copy chosen in the main window's menu put {session.clipboard_text()!r} "
                  "on the clipboard")

        # ---- 2. Close Window closes the popup it was given in ----
        session.focus("portal-1")
        session.open_popup("portal-4", "/popup/c", "noopener,left=400,top=640,width=700,height=500")
        session.open_document("document-5")
        session.expect_focus("portal-1", "with more windows opened after the popup got the focus")
        session.keys("ctrl+w")
        check(poll(lambda: "portal-1" not in program.windows(), 5), "Ctrl+W in the popup left the popup open")
        session.still_open(["main", "portal-2", "document-3", "portal-4", "document-5"], "after Ctrl+W in the popup")
        # Chosen in the menu bar of a popup that does not have the focus.
        if session.choose("portal-2", "File", "Close Window"):
            check(poll(lambda: "portal-2" not in program.windows(), 5),
                  "Close Window chosen in a popup's menu left that popup open")
        session.still_open(["main", "document-3", "portal-4", "document-5"], "after Close Window in a popup's menu")

        # ---- 3. Ctrl+W in the main window ends the program ----
        session.focus("main")
        session.open_popup("portal-6", "/popup/d", "left=1000,top=200,width=800,height=600")
        session.open_popup("portal-7", "/popup/e", "noopener,left=1020,top=620,width=800,height=500")
        session.open_document("document-8")
        session.expect_focus("main", "with more windows opened after the main window got the focus again")
        session.still_open(["main", "document-3", "portal-4", "document-5", "portal-6", "portal-7", "document-8"],
                           "before Ctrl+W in the main window")
        session.keys("ctrl+w")
        try:
            status = program.process.wait(timeout=5)
            check(status == 0, f"the program ended with status {status}")
        except subprocess.TimeoutExpired:
            still = sorted(program.windows())
            check(False, f"Ctrl+W in the main window did not end the program; open: {', '.join(still)}")
    finally:
        program.end()
        if openbox:
            openbox.terminate()
            openbox.wait()

    if failures:
        print(f"window_focus ({args.window_manager}): {len(failures)} failure(s)")
        sys.exit(1)
    print(f"window_focus ({args.window_manager}): passed")


if __name__ == "__main__":
    main()
