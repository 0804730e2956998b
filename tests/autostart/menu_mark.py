#!/usr/bin/python3
"""Reads the check mark of "Open at Login" off the screen while the program's
first menu is open, as the user sees it, and prints "on" or "off".

    menu_mark.py <main window id> <pid>

Waits for the menu to be drawn. "Open at Login" is the menu's one check item:
its box is the only thing drawn at the menu's left edge, left of every label.
A checked box has a check drawn inside it; an unchecked one is empty.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_checks import poll, run  # noqa: E402
from x11_screen import Screen  # noqa: E402

STRIP = 26  # the width at the menu's left edge that holds the box and no label
EDGE = 3  # the menu's own border
DARK = 160  # luma below which a pixel is ink, not the menu's background


def menu_window(main, pid):
    for window in run("xdotool", "search", "--onlyvisible", "--pid", pid).split():
        if window != main:
            return window
    return None


def geometry(window):
    values = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def box_state(screen, main, pid):
    """"on" or "off" once the menu and its box are drawn, else None."""
    window = menu_window(main, pid)
    if window is None:
        return None
    x, y, width, height = geometry(window)
    region = screen.grab(x, y, STRIP, height)
    if region is None:
        return None
    ink = []
    for row in range(EDGE, height - EDGE):
        for column in range(EDGE, STRIP):
            red, green, blue = region.pixel(column, row)
            if 0.299 * red + 0.587 * green + 0.114 * blue < DARK:
                ink.append((column, row))
    if len(ink) < 40:
        return None  # not drawn yet
    left, right = min(c for c, _ in ink), max(c for c, _ in ink)
    top, bottom = min(r for _, r in ink), max(r for _, r in ink)
    if not (10 <= right - left <= 30 and abs((right - left) - (bottom - top)) <= 3):
        return None  # no single box there (yet)
    inside = sum(1 for c, r in ink if left + 2 <= c <= right - 2 and top + 2 <= r <= bottom - 2)
    return "on" if inside > 5 else "off"


def main():
    main_window, pid = sys.argv[1], sys.argv[2]
    screen = Screen()
    try:
        state = poll(lambda: box_state(screen, main_window, pid), 30)
    finally:
        screen.close()
    if state is None:
        print("the menu with the Open at Login box did not appear", file=sys.stderr)
        return 1
    print(state)
    return 0


if __name__ == "__main__":
    sys.exit(main())
