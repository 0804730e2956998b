"""Runs a benchmark script again inside a private network namespace, on a
display of its own (tests/e2e/with_display.sh), so that the programs it
starts reach nothing but the loopback and no other program's windows."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _isolated():
    with open("/proc/self/net/dev") as table:
        names = [line.split(":")[0].strip() for line in table.readlines()[2:]]
    return os.environ.get("ORVEL_BENCH_INSIDE") == "1" and names == ["lo"]


def _reexec(script):
    argv = ["unshare", "--net"]
    if os.getuid() != 0:
        argv.append("--map-root-user")
    argv += ["--", "env", "ORVEL_BENCH_INSIDE=1", os.path.join(ROOT, "tests", "e2e", "with_display.sh"), "--",
             sys.executable, os.path.abspath(script)] + sys.argv[1:]
    os.execvp(argv[0], argv)


def ensure_isolated(parser, script):
    """Returns when this process runs isolated; otherwise runs `script` again
    isolated, in its place."""
    if _isolated():
        return
    if os.environ.get("ORVEL_BENCH_INSIDE") == "1":
        parser.error("the private network namespace could not be made")
    _reexec(script)
