"""Checks, waits and commands shared by the end-to-end scripts."""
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
