#!/usr/bin/python3
"""Where the time between exec and first paint goes: the Doctor edition beside
the bare web view, phase by phase, taken from outside the programs.

    bench/startup_trace.py [--build build] [--shell PATH] [--before PATH]
                           [--runs 5] [--keep DIR]

Each program runs under `perf trace` (a few system calls: execve, connect,
clone3) with uprobes on functions of the shared libraries every contender
uses (GTK, GIO, WebKit, Xlib) and on each executable's main; the programs are
neither changed nor told. They run on a display of their own in a private
network namespace, with the same page files and query, a page area of 1440 x
900 and the renderer environment the shell gives itself on a machine without a
GPU render node (WEBKIT_DISABLE_DMABUF_RENDERER=1); the first paint comes from
bench/peers/paint_watch.c. The programs take turns (--before adds a second
build of the shell, e.g. the one before a change); each phase is the median
over the runs, in ms after the program's exec. The probes cost each program
a little; compare phases across the columns rather than with
bench/startup_compare.py's untraced first paint. Needs root (uprobes); the
probes are removed at the end.

Phases (the UI process unless named otherwise) are listed with the report.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from isolated_run import ensure_isolated

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHELL = "Orvel Doctor"
QUERY = "portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start"
RENDERER_ENV = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
SYSCALLS = "execve,connect,clone3"
LIBRARIES = "/usr/lib/x86_64-linux-gnu"
# Probes on functions both programs call, through the shared libraries they
# share (uprobes: the programs are not changed or told).
LIBRARY_PROBES = [
    ("gtk_init", "libgtk-3.so.0", "gtk_init_check"),
    ("app_register", "libgio-2.0.so.0", "g_application_register"),
    ("app_registered", "libgio-2.0.so.0", "g_application_register%return"),
    ("load_uri", "libwebkit2gtk-4.1.so.0", "webkit_web_view_load_uri"),
    ("page_asked", "libwebkit2gtk-4.1.so.0", "webkit_uri_scheme_request_get_uri"),
    ("page_served", "libwebkit2gtk-4.1.so.0", "webkit_uri_scheme_request_finish_with_response"),
    ("window_map", "libX11.so.6", "XMapWindow"),
    ("file_read", "libgio-2.0.so.0", "g_file_read_async"),
]
GROUP = "orvtrace"
PHASES = [
    ("main", "main() entered: the dynamic loader and constructors are done"),
    ("gtk_init", "gtk_init_check() called"),
    ("display", "connected to the X server"),
    ("first thread", "first thread started"),
    ("network exec", "network process executed"),
    ("load_uri 1st", "first webkit_web_view_load_uri() (shell: its early empty page)"),
    ("web exec", "web process executed"),
    ("app_register", "g_application_register() called (shell only)"),
    ("app_registered", "g_application_register() returned"),
    ("session bus", "UI process's first session bus connection"),
    ("load_uri last", "last webkit_web_view_load_uri() before the paint: the page is asked for"),
    ("window_map", "first XMapWindow(): the window is shown"),
    ("web display", "web process connects to the X server (it is set up)"),
    ("page_asked", "first page file asked of the shell's scheme handler (shell only)"),
    ("page_served", "first page file served by the shell's scheme handler (shell only)"),
    ("file_read", "first file opened by the network process (bare: the page's index.html)"),
    ("first paint", "the page's canvas covers the watched rows (paint_watch)"),
]

LINE = re.compile(r"^\s*(\?|\d+\.\d+)\s+\(\s*[\d.]*\s*(?:ms)?\s*\):\s+(.*?)/(\d+)\s+(.*)$")


def add_probes(executables):
    """Adds the uprobes; returns their names for removal."""
    added = []
    for event, library, function in LIBRARY_PROBES:
        probe = f"{GROUP}:{event}={function}"
        if subprocess.run(["perf", "probe", "-q", "-x", os.path.join(LIBRARIES, library), "-a", probe]).returncode == 0:
            added.append(f"{GROUP}:{event}" + ("__return" if function.endswith("%return") else ""))
    for name, path in executables.items():
        probe = f"{GROUP}:main_{name}=main"
        if subprocess.run(["perf", "probe", "-q", "-x", path, "-a", probe]).returncode == 0:
            added.append(f"{GROUP}:main_{name}")
    return added


def remove_probes(added):
    for name in added:
            subprocess.run(["perf", "probe", "-q", "-d", name])


def parse(path):
    """Phases (ms after exec) of one perf trace log."""
    events = []
    for raw in open(path, errors="replace"):
        match = LINE.match(raw.rstrip("\n"))
        if not match:
            continue
        stamp, comm, tid, text = match.groups()
        events.append((None if stamp == "?" else float(stamp), comm, int(tid), text))
    # The program's own exec has no start time in the log: its first timed
    # event stands in only until main is found (the main probe fires ~0.1 ms
    # after the loader is done); the exec time is taken from the tracer.
    parent = {}
    executed = set()
    root = events[0][2] if events else None
    for stamp, comm, tid, text in events:
        result = re.search(r"clone3\(.*\)\s*=\s*(\d+)\s*$", text)
        if result:
            parent.setdefault(int(result.group(1)), tid)
        if "execve(" in text and text.rstrip().endswith("= 0"):
            executed.add(tid)
    role = {root: "ui"}
    for stamp, comm, tid, text in events:
        if "execve" in text and tid != root:
            if comm.startswith("WebKitNetwork"):
                role[tid] = "network"
            elif comm.startswith("WebKitWebProc"):
                role[tid] = "web"

    def role_of(tid):
        seen = set()
        while tid not in role and tid in parent and tid not in seen:
            seen.add(tid)
            if tid in executed:
                return None
            tid = parent[tid]
        return role.get(tid)

    phases = {}
    loads = []

    def mark(name, stamp):
        if stamp is not None and name not in phases:
            phases[name] = stamp

    for stamp, comm, tid, text in events:
        who = role_of(tid)
        probe = re.match(rf"{GROUP}:(\w+)", text)
        if who == "ui":
            if probe:
                name = probe.group(1)
                if name.startswith("main_"):
                    mark("main", stamp)
                elif name.startswith("app_registered"):
                    mark("app_registered", stamp)
                elif name == "load_uri":
                    loads.append(stamp)
                else:
                    mark(name, stamp)
            elif text.startswith("connect(") and "addrlen: 20)" in text:
                mark("display", stamp)
            elif text.startswith("connect(") and "addrlen: 110)" in text and text.rstrip().endswith("= 0"):
                mark("session bus", stamp)
            elif text.startswith("clone3(") and "first thread" not in phases:
                mark("first thread", stamp)
        elif who == "network":
            if "execve(" in text:
                mark("network exec", stamp)
            elif probe and probe.group(1) == "file_read":
                mark("file_read", stamp)
        elif who == "web":
            if "execve(" in text:
                mark("web exec", stamp)
            elif text.startswith("connect(") and "addrlen: 20)" in text:
                mark("web display", stamp)
    if loads:
        phases["load_uri 1st"] = loads[0]
        phases["load_uri loads"] = loads
    return phases


class PaintWatch:
    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the paint watcher did not start")

    def clear(self):
        self.process.stdin.write("clear\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split() == ["clear"]

    def watch(self):
        self.process.stdin.write("watch\n")
        self.process.stdin.flush()

    def seen_ns(self):
        answer = self.process.stdout.readline().split()
        return int(answer[1]) if answer and answer[0] == "seen" else None


def child_pids(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as children:
            return [int(p) for p in children.read().split()]
    except OSError:
        return []


def one_run(argv, environment, watch, log):
    """Runs argv under perf trace; returns the first paint on CLOCK_MONOTONIC in ms, or None."""
    watch.clear()
    watch.watch()
    probes = f"{GROUP}:*"
    # Through sh's exec, so that the program's own execve is traced with its time.
    tracer = subprocess.Popen(["perf", "trace", "-T", "-o", log, "-e", SYSCALLS, "-e", probes, "--",
                               "/bin/sh", "-c", 'exec "$0" "$@"'] + argv, env=environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    seen = watch.seen_ns()
    time.sleep(1.0)
    # The traced program is the tracer's only child; ending it ends the tracer.
    for pid in child_pids(tracer.pid):
        os.kill(pid, 15)
    try:
        tracer.wait(timeout=15)
    except subprocess.TimeoutExpired:
        tracer.kill()
        tracer.wait()
    return None if seen is None else seen / 1e6


def exec_time(path):
    """When the program was executed: the first timed execve in the log (sh's exec of it)."""
    for raw in open(path, errors="replace"):
        match = LINE.match(raw.rstrip("\n"))
        if match and match.group(1) != "?" and "execve(" in match.group(4):
            return float(match.group(1))
    return None


def home_environment(base, name):
    home = os.path.join(base, name)
    os.makedirs(home, exist_ok=True)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"))
    environment.pop("ORVEL_BENCH_INSIDE", None)
    environment.update(RENDERER_ENV)
    return environment


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--shell", help="the Doctor edition's executable (default: in the build folder)")
    parser.add_argument("--page", default=os.path.join(ROOT, "offline"))
    parser.add_argument("--before", help="another build of the Doctor edition, traced in turn with the two")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", help="a folder to keep the trace logs in")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.shell = os.path.abspath(args.shell or os.path.join(args.build, SHELL))
    ensure_isolated(parser, __file__)

    page = "file://" + os.path.realpath(os.path.join(args.page, "index.html")) + "?" + QUERY
    homes = tempfile.mkdtemp(prefix="orvel-trace-")
    logs = args.keep or homes
    os.makedirs(logs, exist_ok=True)
    # uprobes name a file without spaces: a hard link beside the executable
    # (the same file, so the program run is the one built).
    links = {}
    for name, path in (("shell", args.shell), ("before", args.before)):
        if not path:
            continue
        links[name] = os.path.join(os.path.dirname(os.path.abspath(path)), f".startup-trace-{name}")
        if os.path.exists(links[name]):
            os.unlink(links[name])
        os.link(os.path.abspath(path), links[name])
    bare = os.path.join(args.build, "bare_webview")
    programs = {"shell": [links["shell"]], "bare": [bare, page]}
    if "before" in links:
        programs["before"] = [links["before"]]
    # Each shell build keeps a home of its own, as a returning user would.
    environments = {name: home_environment(homes, name) for name in programs}
    watch = PaintWatch(os.path.join(args.build, "paint_watch"))
    results = {name: [] for name in programs}
    added = add_probes({name: links[name] for name in links} | {"bare": bare})
    try:
        for run in range(args.runs + 1):  # run 0 fills the file cache
            order = list(programs)
            order = order[run % len(order):] + order[:run % len(order)]
            for name in (order if run % 2 else list(reversed(order))):
                log = os.path.join(logs, f"{name}.{run}.perf")
                painted = one_run(programs[name], environments[name], watch, log)
                start = exec_time(log)
                if run == 0 or start is None:
                    continue
                phases = parse(log)
                if painted is not None:
                    phases["first paint"] = painted
                loads = phases.pop("load_uri loads", [])
                before_paint = [t for t in loads if painted is None or t <= painted]
                if before_paint:
                    phases["load_uri last"] = before_paint[-1]
                results[name].append({k: v - start for k, v in phases.items()})
                print(f"run {run} {name}: first paint {results[name][-1].get('first paint', float('nan')):.0f} ms",
                      file=sys.stderr, flush=True)
    finally:
        remove_probes(added)
        for link in links.values():
            os.unlink(link)

    print(f"\nms after exec, median of {args.runs} traced runs each (perf trace + uprobes; the perf clock")
    print("and CLOCK_MONOTONIC of the paint may differ by ~2 ms)")
    names = [n for n in ("before", "shell", "bare") if n in programs]
    print(f"{'phase':14s} " + " ".join(f"{n:>7s}" for n in names) + "  shell-bare  what")
    for phase, what in PHASES:
        values = {}
        for name in names:
            found = [r[phase] for r in results[name] if phase in r]
            values[name] = statistics.median(found) if found else None
        cells = [f"{values[n]:7.0f}" if values[n] is not None else f"{'-':>7s}" for n in names]
        difference = (f"{values['shell'] - values['bare']:10.0f}"
                      if values["shell"] is not None and values["bare"] is not None else f"{'':10s}")
        print(f"{phase:14s} {' '.join(cells)}  {difference}  {what}")
    print("\nfirst paint, run by run (ms after exec):")
    for name in names:
        print(f"  {name:7s} " + " ".join(f"{r.get('first paint', float('nan')):.0f}" for r in results[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
