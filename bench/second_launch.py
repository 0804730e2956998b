#!/usr/bin/python3
"""How long a second launch takes to hand over to the running instance, for
two builds of the Doctor edition side by side.

    bench/second_launch.py --build build --before OLD_EXECUTABLE [--after NEW] [--rounds 20]

One instance of --after runs (on a display of its own, in a private network
namespace, as bench/startup_compare.py runs the programs) and shows its start
page; then second launches of --before and --after take turns against it. Each
is timed from the moment before it is started to its exit, which comes once
the running instance has taken the hand-off (the launch's arguments and
working folder; the running instance then raises its window). The hand-off
protocol is the same in both builds, so the only difference is the second
launch's own way to that point. Reported: median, minimum and maximum per build
and the paired ratio after / before, round by round.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from isolated_run import ensure_isolated

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHELL = "Orvel Doctor"
RENDERER_ENV = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}


def wait_for_paint(build):
    watch = subprocess.Popen([os.path.join(build, "paint_watch")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
    if watch.stdout.readline().strip() != "ready":
        raise RuntimeError("the paint watcher did not start")
    watch.stdin.write("watch\n")
    watch.stdin.flush()
    seen = watch.stdout.readline().split()
    watch.stdin.close()
    watch.wait()
    return bool(seen) and seen[0] == "seen"


def second_launch(executable, environment):
    started = time.monotonic_ns()
    result = subprocess.run([executable], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=30)
    ended = time.monotonic_ns()
    return (ended - started) / 1e6 if result.returncode == 0 else None


def spread(values):
    return f"median {statistics.median(values):.1f} ms (min {min(values):.1f}, max {max(values):.1f}, n={len(values)})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", required=True, help="the executable the change is measured against")
    parser.add_argument("--after", help="the executable with the change (default: in the build folder)")
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.before = os.path.abspath(args.before)
    args.after = os.path.abspath(args.after or os.path.join(args.build, SHELL))
    ensure_isolated(parser, __file__)

    home = tempfile.mkdtemp(prefix="orvel-second-launch-")
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"))
    environment.pop("ORVEL_BENCH_INSIDE", None)
    environment.update(RENDERER_ENV)
    running = subprocess.Popen([args.after], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for_paint(args.build):
            print("the running instance never showed its page", file=sys.stderr)
            return 1
        time.sleep(2)
        times = {"before": [], "after": []}
        for _ in range(2):  # warm-up: the file cache
            second_launch(args.before, environment)
            second_launch(args.after, environment)
        for round_number in range(args.rounds):
            order = ["before", "after"] if round_number % 2 == 0 else ["after", "before"]
            for name in order:
                times[name].append(second_launch(getattr(args, name), environment))
                time.sleep(0.3)
            if running.poll() is not None:
                print("the running instance ended", file=sys.stderr)
                return 1
    finally:
        running.terminate()
        running.wait()
    pairs = [(b, a) for b, a in zip(times["before"], times["after"]) if a is not None and b is not None]
    failed = sum(v is None for values in times.values() for v in values)
    print(f"\nSecond launch, exec to exit after the hand-off ({args.rounds} alternating pairs)")
    for name in ("before", "after"):
        print(f"  {name:6s} {spread([v for v in times[name] if v is not None])}")
    ratios = [a / b for b, a in pairs]
    print(f"  after / before, paired: median {statistics.median(ratios):.2f} "
          f"[{min(ratios):.2f}-{max(ratios):.2f}]")
    if failed:
        print(f"  {failed} launches did not end with status 0")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
