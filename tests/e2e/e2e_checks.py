"""Checks, waits and commands shared by the end-to-end scripts."""
import json
import os
import subprocess
import time

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def poll(probe, timeout):
    """The probe's first true value within `timeout` seconds, else its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    return probe()


def wait_for(probe, timeout, what):
    """The probe's first true value within `timeout` seconds; a timeout is an error."""
    value = poll(probe, timeout)
    if not value:
        raise TimeoutError(f"timed out waiting for {what}")
    return value


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True).stdout.strip()


def failed_with(error):
    """Counts an exception (a timeout, something that went away) as a failed check."""
    failures.append(repr(error))
    print("FAIL:", repr(error), flush=True)


def verdict():
    """The script's exit status once its checks are done: 0 when none failed."""
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


class LineProgram:
    """A check program that answers one command line with one JSON line; its
    standard error goes to program.log in HOME."""

    def __init__(self, argv):
        log = open(os.path.join(os.environ["HOME"], "program.log"), "ab")
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                        bufsize=1)

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise RuntimeError(f"the program ended while asked: {line}")
        return json.loads(answer)

    def running(self):
        return self.process.poll() is None

    def end(self):
        if self.running():
            self.process.kill()
            self.process.wait()
