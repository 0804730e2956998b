#!/usr/bin/python3
"""Start-up, memory and idle cost of the Doctor edition beside its peers, in one run.

    bench/startup_compare.py [--build build] [--rounds 12] [--idle-seconds 10]
                             [--displays 90-99] [--other-shell PATH]

The contenders show the same page (the repository's offline/ folder, same
query) in a page area of 1440 x 900, the shell's main window:

- MiniBrowser: WebKitGTK's own browser. Its window is given its size by a small
  GTK module before it is mapped; MiniBrowser takes no size of its own.
- bare web view: a GtkWindow with one WebKitWebView and nothing else
  (bench/peers/bare_webview.c), the least WebKitGTK needs to show a page.
- Chromium --app: a browser engine of another make, as a reference.
- optionally another build of the shell (--other-shell), e.g. the one before a
  change, to read a change's effect as a paired ratio shell / other shell.

Every WebKit peer draws the way the shell draws on this machine: it gets the
renderer environment the shell gives itself (without a GPU render node,
WEBKIT_DISABLE_DMABUF_RENDERER=1) and WebKit's hardware acceleration off
(MiniBrowser through WEBKIT_DISABLE_COMPOSITING_MODE=1, the bare web view in
its own settings, as the shell does). The shell itself runs as it ships. The
environment each contender got is printed, with the WEBKIT_* variables its web
and network processes were started with. Chromium keeps its sandbox: run by
root it runs as the unprivileged user nobody, with a HOME of its own.

The benchmark isolates itself first: a private network namespace (every
contender's reachability probe fails at once, the same way, and each shows the
offline card), an X server of its own on the first free display of --displays,
a D-Bus session and a private /tmp. Each contender keeps a HOME of its own from
launch to launch, like a returning user's; an unmeasured first launch of each
fills the file cache.

Every measurement is a pair: the shell and one peer, one after the other; each
round has one pair per peer, the peers in an order that turns every round. The
shell goes first in even rounds and second in odd ones, so the launches run
shell, peer, shell, peer... and each peer's pairs alternate their order. With
the defaults a launch takes about 20 s, a run with three peers about 25 minutes.
A launch gives:
- first paint: from the moment before the program is started to the first
  moment the page's canvas covers the rows that bench/peers/paint_watch.c
  samples through shared memory (it polls every 2 ms while timing, and sleeps
  otherwise);
- memory 5 s after the first paint: RSS and PSS (/proc/PID/smaps_rollup) summed
  over the whole process tree, web and network processes included (PSS shares
  the libraries between the processes, so it does not count them twice), and
  anonymous memory. A library page's PSS also shrinks while other programs on
  the machine map the same library (tests running WebKit, say), and so does a
  USS; anonymous memory does not depend on them;
- idle CPU over --idle-seconds while the offline card shows, from
  --idle-settle seconds after the first paint: the CPU time of every thread of
  the process tree (scheduler statistics, in nanoseconds), and the X server's.
Each pair gives a paired ratio, shell / peer; they are reported as
median [min-max].
"""
import argparse
import os
import pwd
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
SCREEN = "1920x1200x24"
# MiniBrowser's tool bar is 38 pixels high; its window gets that much more.
MINIBROWSER_CHROME = 38
MEMORY_AFTER_PAINT = 5.0
CPU_POLL_SECONDS = 1.0
SHELL = "Orvel Doctor"
UNPRIVILEGED_USER = "nobody"
STAGE = "ORVEL_BENCH_STAGE"
X_SERVER_PID = "ORVEL_BENCH_X_SERVER"
REAL_UID, REAL_GID = "ORVEL_BENCH_UID", "ORVEL_BENCH_GID"


# ---- isolation: network namespace, X server, D-Bus session, /tmp ----

def network_interfaces():
    # /proc/self/net follows the namespace of this process (/sys/class/net does not).
    with open("/proc/self/net/dev") as table:
        return [line.split(":")[0].strip() for line in table.readlines()[2:]]


def rerun(stage, prefix):
    return prefix + ["env", f"{STAGE}={stage}", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]


def enter_network_namespace():
    """Runs this script again in a private network namespace (only loopback)."""
    argv = ["unshare", "--net"]
    if os.getuid() != 0:
        argv.append("--map-root-user")
    argv = rerun("display", argv + ["--", "env", f"{REAL_UID}={os.getuid()}", f"{REAL_GID}={os.getgid()}"])
    os.execvp(argv[0], argv)


def parse_displays(text):
    first, _, last = text.partition("-")
    first, last = int(first), int(last or first)
    if first < 0 or last < first:
        raise argparse.ArgumentTypeError(f"not a display range: {text}")
    return range(first, last + 1)


def start_x_server(number):
    """Xvfb on display :number, or None when the display is taken.

    Not -displayfd: with a display number given it would skip the lock that
    tells a display in use, and this network namespace hides the other
    servers' listening sockets."""
    server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and server.poll() is None:
        if owns_display_lock(number, server.pid) and subprocess.call(
                ["xdpyinfo", "-display", f":{number}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
            return server
        time.sleep(0.05)
    if server.poll() is None:
        server.kill()
    server.wait()
    return None


def owns_display_lock(number, pid):
    return read_proc(f"/tmp/.X{number}-lock").strip() == str(pid)


def run_on_own_display(displays):
    """Starts an X server on the first free display of the range and runs the measuring stage on it."""
    if network_interfaces() != ["lo"]:
        sys.exit("startup_compare: the private network namespace could not be made")
    for number in displays:
        server = start_x_server(number)
        if server:
            break
    else:
        sys.exit(f"startup_compare: no free display in :{displays[0]}-{displays[-1]}")
    print(f"display :{number}", file=sys.stderr)
    work = tempfile.mkdtemp(prefix="orvel-startup-")
    os.chmod(work, 0o711)  # Chromium's user reaches its own HOME inside
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    environment = dict(os.environ, DISPLAY=f":{number}", HOME=os.path.join(work, "home"),
                       XDG_RUNTIME_DIR=runtime, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    environment[X_SERVER_PID] = str(server.pid)
    environment["ORVEL_BENCH_WORK"] = work
    # The private /tmp comes last: the X server, started above, keeps its socket where it is.
    argv = rerun("run", [os.path.join(ROOT, "tests", "e2e", "private_tmp.sh"), "dbus-run-session", "--"])
    try:
        return subprocess.call(argv, env=environment)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


# ---- processes ----

def read_proc(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def parent_and_session(pid):
    fields = read_proc(f"/proc/{pid}/stat").rsplit(")", 1)[-1].split()
    return (int(fields[1]), int(fields[3])) if len(fields) > 3 else (None, None)


def process_tree(root):
    """The root, its descendants, and whatever stays in its session (helpers that leave their parent)."""
    children, session = {}, []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent, sid = parent_and_session(entry)
            children.setdefault(parent, []).append(int(entry))
            if sid == root:
                session.append(int(entry))
    tree, pending = set(), [root] + session
    while pending:
        pid = pending.pop()
        if pid not in tree:
            tree.add(pid)
            pending += children.get(pid, [])
    return sorted(tree)


def smaps_kib(pid):
    """{"Rss": KiB, "Pss": KiB, ...} of one process."""
    totals = {}
    for line in read_proc(f"/proc/{pid}/smaps_rollup").splitlines()[1:]:
        parts = line.split()
        if len(parts) == 3 and parts[2] == "kB":
            totals[parts[0].rstrip(":")] = int(parts[1])
    return totals


def tree_memory_mib(root):
    """(RSS, PSS, anonymous, processes) of the whole tree."""
    tree = process_tree(root)
    rollups = [smaps_kib(pid) for pid in tree]
    def total(*keys):
        return sum(r.get(key, 0) for r in rollups for key in keys) / 1024
    return total("Rss"), total("Pss"), total("Anonymous"), len(tree)


def thread_cpu_ns(pids):
    """{(pid, tid): nanoseconds on a CPU} of every thread of the processes."""
    times = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            fields = read_proc(f"/proc/{pid}/task/{tid}/schedstat").split()
            if fields:
                times[(pid, tid)] = int(fields[0])
    return times


def cpu_over(seconds, pids_now):
    """CPU seconds the threads of pids_now() use over the next `seconds`.

    Threads are polled every second, so that one ending inside the window is
    counted up to its last poll; threads and processes that start count from zero."""
    first = thread_cpu_ns(pids_now())
    last = dict(first)
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        time.sleep(min(CPU_POLL_SECONDS, left))
        last.update(thread_cpu_ns(pids_now()))
    return sum(ns - first.get(key, 0) for key, ns in last.items()) / 1e9


def sandboxed(pids):
    """Whether some process of the tree runs in namespaces of its own (WebKit's bubblewrap, Chromium's zygote)."""
    def namespaces(pid):
        try:
            return tuple(os.readlink(f"/proc/{pid}/ns/{kind}") for kind in ("user", "pid", "net", "mnt"))
        except OSError:
            return None
    seen = {namespaces(pid) for pid in pids} - {None}
    return len(seen) > 1


def webkit_environment(pids):
    """The WEBKIT_* variables the processes started with: for a WebKit program's web and network
    processes, what the program had set when it started them, its own settings included."""
    seen = set()
    for pid in pids:
        for entry in read_proc(f"/proc/{pid}/environ").split("\0"):
            if entry.startswith("WEBKIT_"):
                seen.add(entry)
    return sorted(seen)


def stop(process):
    """Ends the program and every process of its tree, and waits until they are gone."""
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


# ---- the contenders ----

class Contender:
    def __init__(self, name, argv, environment, note=""):
        self.name, self.argv, self.environment, self.note = name, argv, environment, note
        self.sandboxed = None
        self.children_environment = []

    def start(self):
        return subprocess.Popen(self.argv, env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)

    def given_environment(self):
        """What the benchmark set for this contender beyond its own environment."""
        given = {key: value for key, value in self.environment.items() if os.environ.get(key) != value}
        return " ".join(f"{key}={value}" for key, value in sorted(given.items()))


class Launch:
    """What one start of a program gave; None where it gave nothing."""
    def __init__(self):
        self.paint_ms = self.rss = self.pss = self.anon = self.processes = self.idle_cpu = self.idle_x = None

    def get(self, measure):
        return getattr(self, measure)


def renderer_environment():
    """The renderer setting the shell gives itself: without a GPU render node it turns
    WebKit's DMA-BUF renderer off (a value the user set stands, and is inherited anyway)."""
    has_render_node = any(name.startswith("renderD") for name in
                          (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else []))
    if has_render_node or "WEBKIT_DISABLE_DMABUF_RENDERER" in os.environ:
        return {}, has_render_node
    return {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}, has_render_node


def home_environment(base, name, extra=None, owner=None):
    home = os.path.join(base, name)
    runtime = os.path.join(home, ".runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_RUNTIME_DIR=runtime)
    for key in (STAGE, X_SERVER_PID, REAL_UID, REAL_GID, "ORVEL_BENCH_WORK"):
        environment.pop(key, None)
    environment.update(extra or {})
    if owner:
        for folder in (home, runtime):
            os.chown(folder, owner.pw_uid, owner.pw_gid)
    return environment


def shell_contender(name, executable, homes, folder, has_render_node):
    sets = "nothing: the machine has a GPU render node" if has_render_node else \
        "WEBKIT_DISABLE_DMABUF_RENDERER=1 and hardware acceleration never (no GPU render node)"
    return Contender(name, [executable], home_environment(homes, folder), note=f"sets for itself: {sets}")


def unprivileged():
    """(command prefix, owner of Chromium's HOME, note) that keep Chromium off user 0, which it
    refuses to sandbox. Run by root: the user nobody. Run by another user (user 0 only inside the
    benchmark's own user namespace): that user again, in a user namespace that maps it back."""
    uid, gid = int(os.environ[REAL_UID]), int(os.environ[REAL_GID])
    if uid != 0:
        return ["unshare", f"--map-user={uid}", f"--map-group={gid}", "--"], None, f"runs as user {uid}"
    user = pwd.getpwnam(UNPRIVILEGED_USER)
    return (["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "--"], user,
            f"runs as {UNPRIVILEGED_USER}")


def chromium_contender(page, homes):
    prefix, owner, note = unprivileged()
    environment = home_environment(homes, "chromium", owner=owner)
    home = environment["HOME"]
    argv = prefix + [CHROMIUM, f"--app={page}", f"--user-data-dir={home}/profile", "--no-first-run",
                     "--no-default-browser-check", "--password-store=basic",
                     f"--window-size={PAGE_WIDTH},{PAGE_HEIGHT}", "--window-position=240,150"]
    return Contender("Chromium --app", argv, environment, note=note + ", sandbox on (no --no-sandbox)")


def make_contenders(args, homes):
    """The shell first, then what it is paired with."""
    page = "file://" + os.path.realpath(os.path.join(args.page, "index.html")) + "?" + QUERY
    renderer, has_render_node = renderer_environment()
    module = os.path.join(args.build, "libwindow_size_module.so")
    shell = shell_contender(SHELL, args.shell, homes, "shell", has_render_node)
    others = []
    if args.other_shell:
        others.append(shell_contender("other shell", args.other_shell, homes, "other-shell", has_render_node))
    others.append(Contender("MiniBrowser", [MINIBROWSER, page], home_environment(homes, "minibrowser", dict(
        renderer, WEBKIT_DISABLE_COMPOSITING_MODE="1", GTK_MODULES=module,
        ORVEL_BENCH_WINDOW_SIZE=f"{PAGE_WIDTH}x{PAGE_HEIGHT + MINIBROWSER_CHROME}")),
        note="compositing off: the shell's hardware acceleration never"))
    others.append(Contender("bare web view", [os.path.join(args.build, "bare_webview"), page],
                            home_environment(homes, "bare", renderer),
                            note="sets hardware acceleration never itself without a GPU render node"))
    if not args.no_chromium:
        others.append(chromium_contender(page, homes))
    return shell, others


# ---- measuring ----

def launch(contender, watch, args, x_server):
    """One start: first paint, memory after it, idle CPU on the card; the program is stopped after."""
    result = Launch()
    if not watch.clear():
        print(f"  {contender.name}: the screen did not clear", file=sys.stderr)
    watch.start_watch()
    started = time.monotonic_ns()
    process = contender.start()
    seen = watch.seen_ns()
    if seen is not None:
        result.paint_ms = (seen - started) / 1e6
        sleep_until(seen, MEMORY_AFTER_PAINT)
        result.rss, result.pss, result.anon, result.processes = tree_memory_mib(process.pid)
        tree = process_tree(process.pid)
        contender.sandboxed = sandboxed(tree)
        contender.children_environment = webkit_environment([pid for pid in tree if pid != process.pid])
        if args.idle_seconds > 0:
            sleep_until(seen, args.idle_settle)
            idle = cpu_over_pair(process.pid, x_server, args.idle_seconds)
            result.idle_cpu, result.idle_x = (used * 60 / args.idle_seconds for used in idle)
    stop(process)
    return result


def sleep_until(seen_ns, seconds_after):
    time.sleep(max(0.0, (seen_ns + seconds_after * 1e9 - time.monotonic_ns()) / 1e9))


def cpu_over_pair(root, x_server, seconds):
    """(CPU seconds of the process tree, of the X server) over the same window."""
    x_first = sum(thread_cpu_ns([x_server]).values()) if x_server else 0
    used = cpu_over(seconds, lambda: process_tree(root))
    x_used = (sum(thread_cpu_ns([x_server]).values()) - x_first) / 1e9 if x_server else 0.0
    return used, x_used


def pair_order(shell, other, round_number):
    # The shell goes first in even rounds, second in odd ones: each peer's pairs
    # alternate, and within a round the launches alternate shell, peer, shell...
    return (shell, other) if round_number % 2 == 0 else (other, shell)


def progress(pair, launches):
    print("  " + ", ".join(f"{c.name} {fmt(l.paint_ms, 0)} ms, {fmt(l.idle_cpu, 2)} s/min"
                           for c, l in zip(pair, launches)), file=sys.stderr, flush=True)


def measure(shell, others, watch, args, x_server):
    """{peer name: [(shell launch, peer launch), ...]}, one pair a round."""
    print("warm-up: each contender once, unmeasured", file=sys.stderr, flush=True)
    for contender in [shell] + others:
        launch(contender, watch, args, x_server)
    pairs = {other.name: [] for other in others}
    for round_number in range(args.rounds):
        print(f"round {round_number + 1}/{args.rounds}", file=sys.stderr, flush=True)
        # The peers' order turns every round, so that no peer always follows the same one.
        turn = round_number % len(others)
        for other in others[turn:] + others[:turn]:
            order = pair_order(shell, other, round_number)
            launches = {contender.name: launch(contender, watch, args, x_server) for contender in order}
            progress(order, [launches[c.name] for c in order])
            pairs[other.name].append((launches[shell.name], launches[other.name]))
    return pairs


# ---- the report ----

MEASURES = [("paint_ms", "first paint", "ms", 0), ("rss", "RSS", "MiB", 0), ("pss", "PSS", "MiB", 0),
            ("anon", "anonymous", "MiB", 0), ("idle_cpu", "idle CPU", "s/min", 3)]


def fmt(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def median_range(values, digits):
    values = [v for v in values if v is not None]
    if not values:
        return "no value"
    return f"{statistics.median(values):.{digits}f} [{min(values):.{digits}f}-{max(values):.{digits}f}]"


def paired_ratios(pairs, measure):
    return [s.get(measure) / o.get(measure) for s, o in pairs
            if s.get(measure) is not None and o.get(measure) not in (None, 0)]


def report_environment(shell, others):
    print("\nEnvironment given to each contender (beyond a HOME and XDG folders of its own)")
    for contender in [shell] + others:
        given = " ".join(part for part in contender.given_environment().split()
                         if not part.startswith(("HOME=", "XDG_")))
        print(f"  {contender.name:16s} {given or '(nothing)'}")
        print(f"  {'':16s} {contender.note}; sandboxed: {yes_no(contender.sandboxed)}")
        if contender.children_environment:
            print(f"  {'':16s} its web and network processes started with: "
                  + " ".join(contender.children_environment))


def yes_no(flag):
    return "not seen" if flag is None else ("yes" if flag else "NO")


def report_absolute(shell, others, pairs):
    print("\nEach contender, median [min-max] over its measured launches")
    print(f"  {'':16s} " + " ".join(f"{label + ' (' + unit + ')':>22s}" for _, label, unit, _ in MEASURES)
          + f" {'X server idle (s/min)':>22s} processes")
    shell_launches = [s for runs in pairs.values() for s, _ in runs]
    for contender, launches in [(shell, shell_launches)] + [(o, [p for _, p in pairs[o.name]]) for o in others]:
        cells = [median_range([l.get(m) for l in launches], digits) for m, _, _, digits in MEASURES]
        cells.append(median_range([l.idle_x for l in launches], 3))
        counts = [l.processes for l in launches if l.processes]
        print(f"  {contender.name:16s} " + " ".join(f"{c:>22s}" for c in cells) + f" {max(counts, default=0):9d}")


def report_ratios(others, pairs, rounds):
    print(f"\nPaired ratios, {SHELL} / peer, median [min-max] over {rounds} pairs"
          " (below 1: the shell is quicker or lighter)")
    print(f"  {'peer':16s} " + " ".join(f"{label:>20s}" for _, label, _, _ in MEASURES))
    for other in others:
        cells = [median_range(paired_ratios(pairs[other.name], m), 2) for m, _, _, _ in MEASURES]
        print(f"  {other.name:16s} " + " ".join(f"{c:>20s}" for c in cells))


def load_text():
    return "load average " + " ".join(f"{value:.2f}" for value in os.getloadavg()) + f" on {os.cpu_count()} CPUs"


def report(shell, others, pairs, args, load_before):
    print(f"\nMachine: {load_before} before the run, {load_text()} after it")
    print(f"The page in a {PAGE_WIDTH}x{PAGE_HEIGHT} page area; memory {MEMORY_AFTER_PAINT:.0f} s after the"
          f" first paint; idle CPU over {args.idle_seconds:g} s from {args.idle_settle:g} s after it")
    report_environment(shell, others)
    report_absolute(shell, others, pairs)
    report_ratios(others, pairs, args.rounds)


# ---- the program ----

def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder")
    parser.add_argument("--shell", help="the Doctor edition's executable (default: in the build folder)")
    parser.add_argument("--other-shell", help="another build of the Doctor edition (e.g. before a change), paired with"
                                              " --shell like a peer: its ratio reads shell / other shell")
    parser.add_argument("--page", default=os.path.join(ROOT, "offline"), help="the folder of the built-in page's files")
    parser.add_argument("--rounds", type=int, default=12, help="pairs per peer (default 12)")
    parser.add_argument("--idle-seconds", type=float, default=10, help="idle window of each launch (0: none)")
    parser.add_argument("--idle-settle", type=float, default=8,
                        help="seconds from the first paint to the idle window (the card rises, the countdown runs)")
    parser.add_argument("--displays", type=parse_displays, default=parse_displays("90-99"),
                        help="X display numbers to try, e.g. 90-99 (default)")
    parser.add_argument("--no-chromium", action="store_true", help="leave Chromium out")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.shell = os.path.abspath(args.shell or os.path.join(args.build, SHELL))
    if args.other_shell:
        args.other_shell = os.path.abspath(args.other_shell)
    if args.idle_seconds > 0 and args.idle_settle < MEMORY_AFTER_PAINT:
        parser.error(f"--idle-settle must be at least {MEMORY_AFTER_PAINT:g} (memory is read then)")
    needed = [args.shell, os.path.join(args.build, "paint_watch"), os.path.join(args.build, "bare_webview"),
              os.path.join(args.build, "libwindow_size_module.so"), MINIBROWSER]
    needed += [args.other_shell] if args.other_shell else []
    needed += [] if args.no_chromium else [CHROMIUM]
    for path in needed:
        if not os.path.exists(path):
            parser.error(f"missing: {path} (build the project first; Chromium comes from scripts/install-deps)")
    return args


def run(args):
    homes = tempfile.mkdtemp(prefix="homes-", dir=os.environ["ORVEL_BENCH_WORK"])
    os.chmod(homes, 0o755)  # Chromium's user reaches its own HOME inside
    shell, others = make_contenders(args, homes)
    load_before = load_text()
    watch = PaintWatch(os.path.join(args.build, "paint_watch"))
    x_server = int(os.environ[X_SERVER_PID])
    try:
        pairs = measure(shell, others, watch, args, x_server)
    finally:
        watch.close()
        shutil.rmtree(homes, ignore_errors=True)
    report(shell, others, pairs, args, load_before)
    missing = [name for name, runs in pairs.items() if any(l.paint_ms is None for pair in runs for l in pair)]
    if missing:
        print(f"\nno first paint seen in some launches paired with: {', '.join(missing)}")
        return 1
    return 0


def main():
    args = parse_arguments()
    stage = os.environ.get(STAGE)
    if stage is None:
        enter_network_namespace()
    if stage == "display":
        return run_on_own_display(args.displays)
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
