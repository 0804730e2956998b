#!/usr/bin/python3
"""The Doctor edition end to end, on the display that with_display.sh provides.

Starts the real executable with the temporary HOME, waits for its main window,
and reads what the user sees: the window through the X server (xdotool,
xwininfo, a screenshot) and the page through the accessibility tree, as a
screen reader would. No network is reachable here, so the start page's probe
fails and the page must show its card in English and Bengali. The window is
drawn in the colours of the theme the user's GTK settings ask for, and the
processes the program starts carry no GTK_THEME of its own. Then the window
is closed (by the window manager's close request or by Ctrl+W) and the process
must end with status 0.
"""
import argparse
import ctypes
import os
import subprocess
import sys
import time

import gi

from e2e_checks import check, failed_with, run, verdict, wait_for
from x11_screen import Screen

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PRODUCT = "Orvel Doctor"
SCREEN = (1920, 1200)
INNER = (1440, 900)

# The card's texts for the two states a failed probe leads to.
CARDS = {
    "offline": (
        "You\u2019re offline",
        "Orvel needs an internet connection. Check your Wi\u2011Fi or network cable. "
        "Orvel reconnects by itself as soon as you are back online.",
        "আপনি অফলাইনে আছেন",
        "অর্ভেল ব্যবহার করতে ইন্টারনেট সংযোগ প্রয়োজন। ওয়াই-ফাই বা নেটওয়ার্ক কেবল পরীক্ষা করুন। "
        "সংযোগ ফিরলেই অর্ভেল নিজে থেকে আবার যুক্ত হবে।",
    ),
    "unreachable": (
        "Orvel can\u2019t be reached",
        "Your internet connection may be down, or Orvel may be busy for a moment. Orvel keeps trying by itself.",
        "অর্ভেলর সঙ্গে সংযোগ করা যাচ্ছে না",
        "আপনার ইন্টারনেট সংযোগ বন্ধ থাকতে পারে, অথবা অর্ভেল কিছুক্ষণের জন্য ব্যস্ত। অর্ভেল নিজে থেকে চেষ্টা চালিয়ে যাচ্ছে।",
    ),
}
MENUS = [PRODUCT, "File", "Edit", "View", "Window", "Help"]



def visible_window():
    ids = run("xdotool", "search", "--onlyvisible", "--name", f"^{PRODUCT}$").split()
    return ids[0] if ids else None


def x_geometry(window):
    info = {}
    for line in run("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


# ---- the accessibility tree ----

def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def find_all(node, role, found=None, depth=0):
    found = [] if found is None else found
    if depth > 40:
        return found
    try:
        if node.get_role_name() == role:
            found.append(node)
        for child in children(node):
            find_all(child, role, found, depth + 1)
    except gi.repository.GLib.Error:
        pass  # a node that went away while being read
    return found


def application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_name() == PRODUCT:
            return app
    return None


def text_of(node):
    try:
        text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:
        text = ""
    return text or node.get_name() or ""


def page_texts(document):
    texts = []
    for role in ("heading", "paragraph", "push button"):
        texts += [text_of(n) for n in find_all(document, role)]
    return texts


def shown_card(document):
    texts = page_texts(document)
    for state, card in CARDS.items():
        if card[0] in texts:
            return state, texts
    return None


# ---- the program's processes ----

def descendants(root):
    """Every process started by `root`, however deep: WebKit's web and network processes."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents[int(entry)] = int(stat.read().rpartition(")")[2].split()[1])
            except OSError:
                pass  # a process that ended while being read
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent:
                found.append(pid)
                frontier.append(pid)
    return found


def environment_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            entries = environ.read().split(b"\0")
    except OSError:
        return None
    return dict(e.decode(errors="replace").partition("=")[::2] for e in entries if e)


# ---- closing the window as a window manager would ----

def send_close_request(window):
    """Sends WM_DELETE_WINDOW, what a window manager sends for the close button."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(None)
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--executable", required=True)
    parser.add_argument("--screenshot", required=True, help="where the main window's screenshot is written")
    parser.add_argument("--close", choices=["window-manager", "ctrl-w"], default="window-manager")
    parser.add_argument("--dark", action="store_true", help="the user's GTK settings ask for the dark theme")
    args = parser.parse_args()

    bengali_font = run("fc-match", "-f", "%{family}", ":lang=bn")
    check("Bengali" in bengali_font or "Bangla" in bengali_font or bengali_font in ("Mukti", "Lohit Bengali"),
          f"a Bengali-capable font is installed (fc-match gives {bengali_font!r})")

    environment = dict(os.environ)
    environment.pop("NO_AT_BRIDGE", None)  # the page is read through the accessibility tree
    environment.pop("GTK_THEME", None)
    if args.dark:
        settings = os.path.join(os.environ["HOME"], ".config", "gtk-3.0")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "settings.ini"), "w") as ini:
            ini.write("[Settings]\ngtk-application-prefer-dark-theme=true\n")
    started = time.monotonic()
    process = subprocess.Popen([args.executable], env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        window = wait_for(visible_window, 30, "a visible window titled Orvel Doctor")
        print(f"window {window} visible after {time.monotonic() - started:.2f} s", flush=True)
        x, y, width, height = x_geometry(window)
        check(width == INNER[0], f"the window is {INNER[0]} wide (it is {width})")
        # The menu bar sits inside the window, above the page.
        check(INNER[1] < height < INNER[1] + 60, f"the window is the page's {INNER[1]} plus a menu bar (it is {height})")
        check(abs(x - (SCREEN[0] - width) // 2) <= 1 and abs(y - (SCREEN[1] - height) // 2) <= 1,
              f"the window is centred (it is at {x},{y} with {width}x{height})")

        # What the user sees first: the card, white over the page's tinted canvas,
        # at the centre of the page below the menu bar.
        page = (x, y + height - INNER[1])
        centre = (page[0] + INNER[0] // 2, page[1] + INNER[1] // 2)
        corner = (page[0] + 8, page[1] + 8)
        screen = Screen()

        def card_drawn():
            at_centre = screen.grab(centre[0], centre[1], 1, 1)
            at_corner = screen.grab(corner[0], corner[1], 1, 1)
            if at_centre is None or at_corner is None:
                return False
            centre_pixel, corner_pixel = at_centre.pixel(0, 0), at_corner.pixel(0, 0)
            if args.dark:  # the page's dark canvas, tinted teal, under a dark card
                return max(centre_pixel) < 60 and max(corner_pixel) < 60 and corner_pixel[1] >= corner_pixel[0] + 8
            # A view that has drawn nothing yet is white all over.
            return min(centre_pixel) >= 247 and max(corner_pixel) < 247

        wait_for(card_drawn, 40, "the card to be drawn at the page's centre")
        drawn = time.monotonic()
        print(f"card drawn {drawn - started:.2f} s after the launch", flush=True)

        # The menu bar in the colours of the theme the user's settings ask for
        # (Adwaita's light grey, or its dark variant); a window GTK styled
        # without its theme shows black there. Sampled right of the last menu,
        # where no text is.
        bar = screen.grab(x + width - 20, y + (height - INNER[1]) // 2, 1, 1).pixel(0, 0)
        check(40 < min(bar) and max(bar) < 80 if args.dark else min(bar) >= 230,
              f"the menu bar is drawn in the {'dark' if args.dark else 'light'} theme's colours (it is {bar})")
        screen.close()

        # The programs it starts get the environment the user started it with.
        started_programs = [e for e in map(environment_of, descendants(process.pid)) if e is not None]
        check(len(started_programs) >= 2, f"WebKit's processes are running ({len(started_programs)} found)")
        themes = {e["GTK_THEME"] for e in started_programs if "GTK_THEME" in e}
        check(not themes, f"the processes it started have no GTK_THEME (they have {themes})")

        # The page is read as a screen reader would, once it stands. While the page
        # loads, the tree holds the view's first, empty document; and a reader whose
        # first request reaches the web process while the page's tree changes can
        # bring that process down (WebKitGTK's accessibility cache).
        app = wait_for(application, 20, "the application in the accessibility tree")
        frame = wait_for(lambda: next(iter(find_all(app, "frame")), None), 20, "the main window's frame")
        check(frame.get_name() == PRODUCT, f"the window title is {PRODUCT} (it is {frame.get_name()!r})")
        menus = [m.get_name() for m in find_all(frame, "menu") if m.get_parent().get_role_name() == "menu bar"]
        check(menus == MENUS, f"the menu bar holds {MENUS} (it holds {menus})")

        document = wait_for(lambda: next(iter(find_all(frame, "document web")), None), 20, "the page")
        extents = document.get_extents(Atspi.CoordType.SCREEN)
        check((extents.x, extents.y, extents.width, extents.height) == (*page, *INNER),
              f"the page is {INNER[0]}x{INNER[1]} at {page[0]},{page[1]} "
              f"(it is {extents.width}x{extents.height} at {extents.x},{extents.y})")
        check(document.get_name() == PRODUCT, f"the start page's title is {PRODUCT} (it is {document.get_name()!r})")

        state, texts = wait_for(lambda: shown_card(document), 30, "the card after the failed probe")
        print(f"card shown: {state}", flush=True)
        title_en, body_en, title_bn, body_bn = CARDS[state]
        for text in (PRODUCT, title_en, body_en, title_bn, body_bn):
            check(text in texts, f"the page shows {text!r}")
        check(any(t.startswith("Retry") and "আবার চেষ্টা করুন" in t for t in texts), "the page shows the Retry button")

        time.sleep(max(0.0, 0.6 - (time.monotonic() - drawn)))  # the card's rise-in animation (480 ms) ends
        os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
        subprocess.run(["import", "-window", window, args.screenshot], check=True)
        colours = int(run("identify", "-format", "%k", args.screenshot) or 0)
        check(colours > 200, f"the screenshot shows a drawn page ({colours} colours)")
        print(f"screenshot: {args.screenshot}", flush=True)

        if args.close == "window-manager":
            send_close_request(window)
        else:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+w"], check=True)
        status = process.wait(timeout=20)
        check(status == 0, f"closing the main window ends the process with status 0 (it ended with {status})")
    except Exception as error:  # a timeout or a vanished node fails the test with what was seen so far
        failed_with(error)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        errors = process.stderr.read().decode(errors="replace")
        if errors.strip():
            print("--- the program's standard error ---\n" + errors, flush=True)

    return verdict()


if __name__ == "__main__":
    sys.exit(main())
