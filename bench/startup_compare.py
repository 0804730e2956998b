#!/usr/bin/python3
"""Start-up and idle cost of the Doctor edition beside its peers, in one run.

    bench/startup_compare.py [--build build] [--rounds 10] [--idle-seconds 60]

The peers show the same page (the repository's offline/ folder, same query) in
a page area of 1440 x 900, the shell's main window:

- MiniBrowser with compositing off: WebKitGTK's own browser on the render path
  the shell takes on a machine without a GPU render node (the shell then turns
  WebKit's hardware acceleration off). Its window is given its size by a small
  GTK module before it is mapped; MiniBrowser takes no size of its own.
- bare web view: a GtkWindow with one WebKitWebView and nothing else
  (bench/peers/bare_webview.c), the least WebKitGTK needs to show a page.
- Chromium --app: a browser engine of another make, as a reference.

The peers run as they ship. On a machine without a GPU render node the shell
also turns WebKit's DMA-BUF renderer off (it would draw through software GL);
--with-shm-renderer adds the bare web view set up the same way, to show what
that choice alone is worth.

The benchmark isolates itself first: a private network namespace (every peer's
reachability probe fails at once, the same way, and each shows the offline
card) and a display of its own (tests/e2e/with_display.sh: Xvfb, a D-Bus
session, a temporary HOME, a private /tmp). Each peer gets a HOME of its own,
kept from round to round like a returning user's; an unmeasured first round
fills the file cache.

What it measures:
- first paint: from the moment before the program is started to the first
  moment the page's canvas covers the rows that bench/peers/paint_watch.c
  samples through shared memory (it sleeps between measurements and polls
  every 2 ms while timing, so it takes little from the programs it times).
  The peers take turns, in an order that changes every round; each round
  gives a paired ratio, shell / peer, reported by median and minimum.
- memory: the process tree's resident (RSS) and anonymous memory 5 s after
  its first paint.
- idle: the process tree's CPU time over --idle-seconds on the offline card,
  and the X server's over the same time.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHROMIUM = "/usr/bin/chromium"
QUERY = "portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start"
PAGE_WIDTH, PAGE_HEIGHT = 1440, 900
# MiniBrowser's tool bar is 38 pixels high; its window gets that much more.
MINIBROWSER_CHROME = 38
MEMORY_AFTER_PAINT = 5.0
SHELL = "Orvel Doctor"
TICKS = os.sysconf("SC_CLK_TCK")


# ---- isolation ----

def network_interfaces():
    # /proc/self/net follows the namespace of this process (/sys/class/net does not).
    with open("/proc/self/net/dev") as table:
        return [line.split(":")[0].strip() for line in table.readlines()[2:]]


def isolated():
    return os.environ.get("ORVEL_BENCH_INSIDE") == "1" and network_interfaces() == ["lo"]


def reexec_isolated():
    """Runs this script again in a private network namespace, on a display of its own."""
    argv = ["unshare", "--net"]
    if os.getuid() != 0:
        argv.append("--map-root-user")
    argv += ["--", "env", "ORVEL_BENCH_INSIDE=1", os.path.join(ROOT, "tests", "e2e", "with_display.sh"), "--",
             sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    os.execvp(argv[0], argv)


# ---- processes ----

def children_map():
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
    return children


def process_tree(root):
    children = children_map()
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending += children.get(pid, [])
    return tree


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except (OSError, IndexError, ValueError):
        return 0


def tree_cpu(pids):
    return {pid: cpu_ticks(pid) for pid in pids}


def memory_kib(pid):
    """(RSS, anonymous) of one process in KiB."""
    rss = anon = 0
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("RssAnon:"):
                    anon = int(line.split()[1])
    except OSError:
        pass
    return rss, anon


def tree_memory(root):
    tree = process_tree(root)
    totals = [memory_kib(pid) for pid in tree]
    return sum(t[0] for t in totals), sum(t[1] for t in totals), len(tree)


def x_server_pid():
    """The Xvfb of this network namespace: the benchmark's own display."""
    mine = os.readlink("/proc/self/ns/net")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if comm.read().strip() != "Xvfb":
                    continue
            if os.readlink(f"/proc/{entry}/ns/net") == mine:
                return int(entry)
        except OSError:
            continue
    return None


def stop(process):
    tree = process_tree(process.pid)
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and any(os.path.exists(f"/proc/{pid}") for pid in tree):
        time.sleep(0.05)
    for pid in tree:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


# ---- the paint watcher ----

class PaintWatch:
    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the paint watcher did not start")

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def clear(self):
        return self.ask("clear") == ["clear"]

    def start_watch(self):
        self.process.stdin.write("watch\n")
        self.process.stdin.flush()

    def seen_ns(self):
        answer = self.process.stdout.readline().split()
        return int(answer[1]) if answer and answer[0] == "seen" else None

    def close(self):
        self.process.stdin.close()
        self.process.wait()


# ---- the peers ----

class Peer:
    def __init__(self, name, argv, environment):
        self.name, self.argv, self.environment = name, argv, environment
        self.paint, self.rss, self.anon, self.processes = [], [], [], []
        self.idle_cpu, self.idle_x = [], []

    def start(self):
        return subprocess.Popen(self.argv, env=self.environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)


def home_environment(base, name, extra=None):
    home = os.path.join(base, name)
    os.makedirs(home, exist_ok=True)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"))
    environment.pop("ORVEL_BENCH_INSIDE", None)
    environment.update(extra or {})
    return environment


def make_peers(args, homes):
    page = "file://" + os.path.realpath(os.path.join(args.page, "index.html")) + "?" + QUERY
    module = os.path.join(args.build, "libwindow_size_module.so")
    peers = [
        Peer(SHELL, [args.shell], home_environment(homes, "shell")),
        Peer("MiniBrowser, compositing off", [MINIBROWSER, page], home_environment(homes, "minibrowser", {
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "GTK_MODULES": module,
            "ORVEL_BENCH_WINDOW_SIZE": f"{PAGE_WIDTH}x{PAGE_HEIGHT + MINIBROWSER_CHROME}",
        })),
        Peer("bare web view", [os.path.join(args.build, "bare_webview"), page], home_environment(homes, "bare")),
    ]
    if args.with_shm_renderer:
        peers.append(Peer("bare web view, DMA-BUF renderer off", [os.path.join(args.build, "bare_webview"), page],
                          home_environment(homes, "bare-shm", {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"})))
    if args.with_compositing:
        peers.append(Peer("MiniBrowser, compositing on", [MINIBROWSER, page], home_environment(
            homes, "minibrowser-gl", {"GTK_MODULES": module,
                                      "ORVEL_BENCH_WINDOW_SIZE": f"{PAGE_WIDTH}x{PAGE_HEIGHT + MINIBROWSER_CHROME}"})))
    if not args.no_chromium and os.path.exists(CHROMIUM):
        home = os.path.join(homes, "chromium")
        argv = [CHROMIUM, f"--app={page}", f"--user-data-dir={home}/profile", "--no-first-run",
                "--no-default-browser-check", "--password-store=basic",
                f"--window-size={PAGE_WIDTH},{PAGE_HEIGHT}", "--window-position=240,150"]
        if os.getuid() == 0:
            argv.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
        peers.append(Peer("Chromium --app", argv, home_environment(homes, "chromium")))
    return peers


def first_paint(peer, watch, record):
    """One start: first paint, then memory 5 s after it; the program is stopped after."""
    if not watch.clear():
        print(f"  {peer.name}: the screen did not clear", file=sys.stderr)
    watch.start_watch()
    started = time.monotonic_ns()
    process = peer.start()
    seen = watch.seen_ns()
    if seen is not None:
        time.sleep(max(0.0, (seen + MEMORY_AFTER_PAINT * 1e9 - time.monotonic_ns()) / 1e9))
        rss, anon, count = tree_memory(process.pid)
    stop(process)
    if not record:
        return
    if seen is None:
        peer.paint.append(None)
        return
    peer.paint.append((seen - started) / 1e6)
    peer.rss.append(rss / 1024)
    peer.anon.append(anon / 1024)
    peer.processes.append(count)


def idle_cost(peer, watch, seconds, x_server):
    """CPU seconds per minute of the process tree (and of the X server) while it shows the card."""
    watch.clear()
    watch.start_watch()
    process = peer.start()
    seen = watch.seen_ns()
    if seen is None:
        stop(process)
        return
    time.sleep(10)  # the probe fails, the card rises, the countdown runs
    tree = process_tree(process.pid)
    before, x_before = tree_cpu(tree), cpu_ticks(x_server) if x_server else 0
    time.sleep(seconds)
    # Processes started during the window count from zero; those gone are lost
    # (none of the peers starts or ends processes while idle).
    after = tree_cpu(process_tree(process.pid))
    x_after = cpu_ticks(x_server) if x_server else 0
    used = sum(after[pid] - before.get(pid, 0) for pid in after) / TICKS
    peer.idle_cpu.append(used * 60 / seconds)
    peer.idle_x.append((x_after - x_before) / TICKS * 60 / seconds)
    stop(process)


# ---- the report ----

def spread(values, unit, digits=0):
    values = [v for v in values if v is not None]
    if not values:
        return "no value"
    return (f"{statistics.median(values):.{digits}f} {unit} (min {min(values):.{digits}f},"
            f" max {max(values):.{digits}f}, n={len(values)})")


def paired(shell, peer):
    return [a / b for a, b in zip(shell, peer) if a is not None and b is not None]


def report(peers, args):
    shell = peers[0]
    print(f"\nFirst paint of the start page, memory {MEMORY_AFTER_PAINT:.0f} s after it ({args.rounds} rounds)")
    for peer in peers:
        print(f"\n{peer.name}")
        print("  first paint   " + spread(peer.paint, "ms"))
        print("                " + " ".join(f"{p:.0f}" if p else "-" for p in peer.paint))
        print("  RSS           " + spread(peer.rss, "MiB", 1))
        print("  anonymous     " + spread(peer.anon, "MiB", 1))
        if peer.processes:
            print(f"  processes     {max(peer.processes)}")
        if peer.idle_cpu:
            print(f"  idle CPU      {spread(peer.idle_cpu, 's/min', 2)}; X server {spread(peer.idle_x, 's/min', 2)}")

    print(f"\nPaired ratios, {SHELL} / peer, round by round (below 1: the shell is quicker or lighter)")
    for peer in peers[1:]:
        ratios = paired(shell.paint, peer.paint)
        if not ratios:
            continue
        line = (f"  vs {peer.name:30s} first paint median {statistics.median(ratios):.2f} min {min(ratios):.2f}"
                f" max {max(ratios):.2f}")
        rss = paired(shell.rss, peer.rss)
        anon = paired(shell.anon, peer.anon)
        if rss:
            line += f"   RSS {statistics.median(rss):.2f}   anonymous {statistics.median(anon):.2f}"
        print(line)
    if shell.idle_cpu:
        print(f"\nIdle on the offline card, {SHELL} / peer, process-tree CPU")
        for peer in peers[1:]:
            if peer.idle_cpu and statistics.median(peer.idle_cpu) > 0:
                print(f"  vs {peer.name:30s} {statistics.median(shell.idle_cpu) / statistics.median(peer.idle_cpu):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--shell", help="the Doctor edition's executable (default: in the build folder)")
    parser.add_argument("--page", default=os.path.join(ROOT, "offline"), help="the folder of the built-in page's files")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--idle-rounds", type=int, default=1)
    parser.add_argument("--no-chromium", action="store_true", help="leave Chromium out")
    parser.add_argument("--with-shm-renderer", action="store_true",
                        help="also the bare web view with WebKit's DMA-BUF renderer off, as the shell runs it"
                             " on a machine without a GPU render node")
    parser.add_argument("--with-compositing", action="store_true",
                        help="also MiniBrowser with compositing on (software GL, a path the shell never takes)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.shell = os.path.abspath(args.shell or os.path.join(args.build, SHELL))
    for needed in (args.shell, os.path.join(args.build, "paint_watch"), os.path.join(args.build, "bare_webview"),
                   os.path.join(args.build, "libwindow_size_module.so"), MINIBROWSER):
        if not os.path.exists(needed):
            parser.error(f"missing: {needed} (build the project first)")
    if not isolated():
        if os.environ.get("ORVEL_BENCH_INSIDE") == "1":
            parser.error("the private network namespace could not be made")
        reexec_isolated()

    homes = tempfile.mkdtemp(prefix="orvel-startup-")
    peers = make_peers(args, homes)
    watch = PaintWatch(os.path.join(args.build, "paint_watch"))
    x_server = x_server_pid()
    try:
        for round_number in range(args.rounds + 1):
            # Each round shifts the order by one and every other round reverses
            # it, so that no peer always follows the same one.
            order = peers[round_number % len(peers):] + peers[:round_number % len(peers)]
            if round_number % 2:
                order.reverse()
            for peer in order:
                first_paint(peer, watch, record=round_number > 0)
            print(f"round {round_number}/{args.rounds}: " + ", ".join(
                f"{p.name} {p.paint[-1]:.0f} ms" if p.paint and p.paint[-1] else p.name
                for p in peers) if round_number else "round 0 (warm-up)", file=sys.stderr, flush=True)
        for idle_round in range(args.idle_rounds if args.idle_seconds > 0 else 0):
            for peer in (peers if idle_round % 2 == 0 else list(reversed(peers))):
                idle_cost(peer, watch, args.idle_seconds, x_server)
                print(f"idle {peer.name}: {peer.idle_cpu[-1] if peer.idle_cpu else float('nan'):.2f} s/min",
                      file=sys.stderr, flush=True)
    finally:
        watch.close()
        shutil.rmtree(homes, ignore_errors=True)
    report(peers, args)
    missing = [peer.name for peer in peers if any(p is None for p in peer.paint)]
    if missing:
        print(f"\nno first paint seen in some runs of: {', '.join(missing)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
