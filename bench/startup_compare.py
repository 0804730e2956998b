#!/usr/bin/python3
"""Start-up of the Doctor edition beside WebKitGTK's MiniBrowser, in one run.

For each program: the time from exec to the first paint of the start page, and
the peak memory of its whole process tree (the program and the WebKit
processes it starts). Run it on a display of its own:

    tests/e2e/with_display.sh -- bench/startup_compare.py --shell "build/Orvel Doctor"

The shell opens its built-in start page on its own; MiniBrowser opens the same
page's files (the repository's offline/ folder) with the same query. No network
is reachable, so both pages fail their probe and show the card.

First paint: the first moment the page's tinted canvas covers the window,
read straight from the X server. Memory: sampled every 25 ms from /proc as the
sum over the tree of the proportional set size (PSS: shared pages split between
the processes that map them) and, for reference, of the resident set size
(RSS: shared pages counted in every process).
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from x11_screen import Screen  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
QUERY = "portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start"
SCREEN = (1920, 1200)
GRID = 40  # pixels between samples


def canvas_like(red, green, blue):
    # The page's canvas (#eef4f3 under soft teal tints): light, green and blue above red.
    # GTK's window background (#f6f5f4) and a blank web view (white) are not.
    return 215 <= red <= 250 and green - red >= 3 and blue - red >= 2


def canvas_samples(screen):
    region = screen.grab(0, 0, *SCREEN)
    if region is None:
        return 0
    return sum(1 for y in range(GRID // 2, SCREEN[1], GRID) for x in range(GRID // 2, SCREEN[0], GRID)
               if canvas_like(*region.pixel(x, y)))


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending += children.get(pid, [])
    return tree


def memory_kib(pid):
    pss = rss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    return pss, rss


class MemoryWatch(threading.Thread):
    def __init__(self, root):
        super().__init__(daemon=True)
        self.root, self.peak_pss, self.peak_rss, self.processes = root, 0, 0, 0
        self.stopped = threading.Event()

    def run(self):
        while not self.stopped.is_set():
            tree = process_tree(self.root)
            totals = [memory_kib(pid) for pid in tree]
            self.peak_pss = max(self.peak_pss, sum(t[0] for t in totals))
            self.peak_rss = max(self.peak_rss, sum(t[1] for t in totals))
            self.processes = max(self.processes, len(tree))
            self.stopped.wait(0.025)


def wait_gone(pids, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not any(os.path.exists(f"/proc/{pid}") for pid in pids):
            return
        time.sleep(0.05)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def resize_when_mapped(window_class, size):
    """Gives MiniBrowser's window the shell's page size (its own default is 1024x768)."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                             capture_output=True, text=True).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowsize", ids[0], str(size[0]), str(size[1])])
            return
        time.sleep(0.005)


def measure(argv, environment, screen, settle, resize=None):
    """One start: (seconds to first paint, peak PSS KiB, peak RSS KiB, processes)."""
    started = time.monotonic()
    process = subprocess.Popen(argv, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watch = MemoryWatch(process.pid)
    watch.start()
    if resize:
        threading.Thread(target=resize_when_mapped, args=("MiniBrowser", resize), daemon=True).start()
    first_paint = None
    while time.monotonic() - started < 30:
        if canvas_samples(screen) >= 150:
            first_paint = time.monotonic() - started
            break
        time.sleep(0.005)
    # Keep watching while the page fails its probe and shows its card.
    time.sleep(settle)
    tree = process_tree(process.pid)
    watch.stopped.set()
    watch.join()
    process.terminate()
    process.wait()
    wait_gone(tree)
    return first_paint, watch.peak_pss, watch.peak_rss, watch.processes


def summary(values, unit, scale=1.0):
    values = [v * scale for v in values if v is not None]
    if not values:
        return "no value"
    return (f"median {statistics.median(values):8.1f} {unit}  (min {min(values):.1f}, max {max(values):.1f},"
            f" n={len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", required=True, help="the Doctor edition's executable")
    parser.add_argument("--page", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"),
                        help="the folder of the built-in page's files")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=4.0, help="seconds of watching after the first paint")
    args = parser.parse_args()

    page = "file://" + os.path.realpath(os.path.join(args.page, "index.html")) + "?" + QUERY
    homes = tempfile.mkdtemp(prefix="orvel-startup-")
    # MiniBrowser's window is given the shell's page size: 1440 x 900 below its
    # 38-pixel tool bar, so that both draw the same number of pixels.
    resize = (1440, 938)
    contenders = [
        ("Orvel Doctor", [args.shell], {}, None),
        ("MiniBrowser", [MINIBROWSER, page], {}, resize),
        # The same rendering path as the shell takes on a machine without a GPU.
        ("MiniBrowser, compositing off", [MINIBROWSER, page], {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}, resize),
    ]
    environments = {}
    for name, _, extra, _ in contenders:
        home = os.path.join(homes, name.replace(" ", "-").replace(",", ""))
        os.makedirs(home)
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"))
        environment.update(extra)
        environments[name] = environment

    screen = Screen()
    results = {name: [] for name, _, _, _ in contenders}
    # One unmeasured start each fills the file cache and the data folders; then
    # the programs take turns, so that a slow moment of the machine hits all.
    for round_number in range(args.runs + 1):
        order = contenders if round_number % 2 == 0 else list(reversed(contenders))
        for name, argv, _, size in order:
            result = measure(argv, environments[name], screen, args.settle, size)
            if round_number > 0:
                results[name].append(result)
        print(f"round {round_number}/{args.runs} done", file=sys.stderr, flush=True)

    print(f"Start-up to the start page's first paint, and peak memory of the process tree ({args.runs} runs each)")
    for name, _, _, _ in contenders:
        rows = results[name]
        print(f"\n{name}")
        print("  first paint  " + summary([r[0] for r in rows], "ms", 1000))
        print("               " + " ".join(f"{r[0] * 1000:.0f}" if r[0] else "-" for r in rows))
        print("  peak PSS     " + summary([r[1] for r in rows], "MiB", 1 / 1024))
        print("  peak RSS     " + summary([r[2] for r in rows], "MiB", 1 / 1024))
        print(f"  processes    {max(r[3] for r in rows)}")

    def median(name, index):
        values = [r[index] for r in results[name] if r[index] is not None]
        return statistics.median(values) if values else float("nan")

    print("\nRatios, Orvel Doctor / MiniBrowser (below 1: the shell is quicker or lighter)")
    for other in ("MiniBrowser", "MiniBrowser, compositing off"):
        print(f"  vs {other:30s} first paint {median('Orvel Doctor', 0) / median(other, 0):.2f}"
              f"   peak PSS {median('Orvel Doctor', 1) / median(other, 1):.2f}"
              f"   peak RSS {median('Orvel Doctor', 2) / median(other, 2):.2f}")
    screen.close()
    missing = [name for name in results if any(r[0] is None for r in results[name])]
    if missing:
        print(f"\nno first paint seen in some runs of: {', '.join(missing)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
