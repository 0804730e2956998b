#!/usr/bin/python3
"""What the start page puts on screen while the portal page is on its way.

Runs inside with_display.sh. start_page_check shows the main window as setup
makes it, on the start page, for a portal whose probe answers at once but
whose page never comes (GET / is taken and never answered); with --portal
unreachable the portal also stops answering once its page was asked for. The
page opens the portal, and its navigation stays pending.

The screen is read straight from the X server, and compared with where the
page itself lays out what it holds (its state and its elements' boxes, read by
script). Times are from the moment the portal took the page's GET /:
- +2 s: the page is opening and the start page is drawn (its logo);
- +10 s and +10.5 s: the spinner, which turns on screen wherever WebKit
  composites the page (a GPU render node); without one WebKit draws nothing of
  a page whose navigation is pending, and the two pictures are only reported;
- slow: once the page holds the slow card (25 s), its heading and Retry are on
  screen at their places, and the countdown below them goes on changing; a
  picture at +28 s;
- unreachable: the same for the unreachable card, which the watch's next
  probe (4 s) puts up; a picture at +10 s.
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import time

from doctor_window import INNER, visible_window, x_geometry
from e2e_checks import LineProgram, check, failed_with, verdict, wait_for
from x11_screen import Screen

ACCENT = (15, 118, 110)  # the light theme's accent: the Retry button
SURFACE_MIN = 250  # the card's surface is white; the canvas behind it is not

BOXES = """JSON.stringify((() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
  const text = document.createRange();
  text.selectNodeContents(document.getElementById('title-en'));
  return {
    state: document.body.getAttribute('data-state'),
    logo: box(document.querySelector('.logo')),
    spinner: box(document.querySelector('.spinner')),
    title: box(document.getElementById('title-en')),
    titleText: box(text),
    retry: box(document.getElementById('retry')),
    status: box(document.getElementById('status')),
  };
})())"""


class Program(LineProgram):
    """start_page_check, answering one command line with one JSON line."""

    def __init__(self, executable, portal):
        super().__init__([executable, portal])

    def page(self):
        """The page's state and the boxes of its elements, in page pixels."""
        return json.loads(self.ask("eval " + BOXES.replace("\n", " "))["value"])


def has_render_node():
    """The shell composites with the GPU when there is one (see render_device.h)."""
    return bool(glob.glob("/dev/dri/renderD*"))


class Screenshots:
    def __init__(self, screen, page_origin, window, folder):
        self.screen, self.origin, self.window, self.folder = screen, page_origin, window, folder
        os.makedirs(folder, exist_ok=True)

    def grab(self, box):
        """The pixels of a page box (left, top, width, height), rounded out to whole pixels."""
        left, top = int(box[0]), int(box[1])
        width, height = max(1, round(box[0] + box[2]) - left), max(1, round(box[1] + box[3]) - top)
        return self.screen.grab(self.origin[0] + left, self.origin[1] + top, width, height)

    def keep(self, name):
        subprocess.run(["import", "-window", self.window, os.path.join(self.folder, name + ".png")], check=False)


def pixels(region):
    return [region.pixel(x, y) for y in range(region.height) for x in range(region.width)]


def share(region, test):
    found = pixels(region)
    return sum(1 for p in found if test(p)) / len(found)


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def is_ink(colour):
    return max(colour) < 100


def logo_drawn(shots, page):
    """The logo's teal covers a good part of its box."""
    return share(shots.grab(page["logo"]), lambda p: p[1] > p[0] + 60) > 0.3


def card_drawn(shots, page):
    """The card of `page` is on screen: Retry in the accent colour over its box,
    and the heading on the card's white surface with its ink spanning the
    heading's own text, so that another card's heading does not pass."""
    if share(shots.grab(page["retry"]), lambda p: near(p, ACCENT)) < 0.6:
        return False
    title = shots.grab(page["title"])
    if share(title, lambda p: min(p) >= SURFACE_MIN) < 0.5:
        return False
    columns = [x for x in range(title.width) if any(is_ink(title.pixel(x, y)) for y in range(title.height))]
    if not columns:
        return False
    text_left = page["titleText"][0] - page["title"][0]
    text_right = text_left + page["titleText"][2]
    return abs(columns[0] - text_left) <= 4 and abs(columns[-1] + 1 - text_right) <= 4


def wait_until(moment):
    time.sleep(max(0.0, moment - time.monotonic()))


def holding(program, card):
    """The page's boxes when it holds `card`, else None."""
    page = program.page()
    return page if page["state"] == card else None


def drawn(program, shots, card):
    """The page's boxes when it holds `card` and the card is on screen, else None."""
    page = holding(program, card)
    return page if page and card_drawn(shots, page) else None


def check_card(program, shots, card, opened):
    """Waits for the page to hold `card`, then for it to be drawn (read anew
    each time: the card rises into its place); the countdown below it must
    then change on screen."""
    wait_for(lambda: holding(program, card), 40, f"the page to hold the {card} card")
    held = time.monotonic()
    print(f"the page holds the {card} card at +{held - opened:.1f} s", flush=True)
    page = wait_for(lambda: drawn(program, shots, card), 5, f"the {card} card (heading and Retry) on screen")
    print(f"the {card} card is on screen {time.monotonic() - held:.2f} s later", flush=True)
    before = shots.grab(page["status"]).data
    wait_for(lambda: shots.grab(page["status"]).data != before, 3, "the countdown to change on screen")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="start_page_check")
    parser.add_argument("--portal", choices=["slow", "unreachable"], required=True)
    parser.add_argument("--screenshots", required=True, help="a folder for the window's pictures")
    args = parser.parse_args()

    program = Program(args.program, args.portal)
    screen = Screen()
    try:
        window = wait_for(visible_window, 30, "the main window on screen")
        x, y, width, height = x_geometry(window)
        shots = Screenshots(screen, (x, y + height - INNER[1]), window, args.screenshots)
        wait_for(lambda: program.ask("portal")["asked"] > 0, 30, "the page to ask the portal for its page")
        opened = time.monotonic()

        wait_until(opened + 2)
        page = program.page()
        check(page["state"] == "opening", f"at +2 s the page is opening (it is {page['state']})")
        check(logo_drawn(shots, page), "at +2 s the start page is on screen")
        shots.keep("at-2s")

        if args.portal == "unreachable":
            check_card(program, shots, "unreachable", opened)
            wait_until(opened + 10)
            check(drawn(program, shots, "unreachable"), "at +10 s the unreachable card is on screen")
            shots.keep("at-10s")
        else:
            wait_until(opened + 10)
            first = shots.grab(page["spinner"])
            shots.keep("at-10s")
            wait_until(opened + 10.5)
            second = shots.grab(page["spinner"])
            shots.keep("at-10.5s")
            turned = first.data != second.data
            if has_render_node():
                check(turned, "at +10 s the spinner turns on screen")
            else:
                print(f"at +10 s the spinner {'turns' if turned else 'stands still'} on screen (no GPU render node: "
                      "WebKit draws nothing of a page whose navigation is pending)", flush=True)
            check(logo_drawn(shots, program.page()), "at +10 s the start page is on screen")

            check_card(program, shots, "slow", opened)
            wait_until(opened + 28)
            check(drawn(program, shots, "slow"), "at +28 s the slow card is on screen")
            shots.keep("at-28s")
        check(program.ask("portal")["asked"] == 1, "the portal was asked for its page once")
    except Exception as error:  # a timeout fails the test with what was seen so far
        failed_with(error)
    finally:
        screen.close()
        program.end()
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
