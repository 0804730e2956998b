#!/usr/bin/python3
"""A second launch of the Doctor edition, as a user and as a hostile local user meet it.

Runs inside with_display.sh (a fresh display, a temporary HOME and a private
/tmp, so the socket below belongs to this test alone).

1. Another user's socket at the hand-off path (only as root, which can act as
   user 65534): the program still starts as an ordinary instance, hands that
   socket nothing and leaves it in place when it ends.
2. With the program running, an idle peer and a peer stopped in the middle of
   its message hold connections to it. A second launch without DISPLAY ends
   with status 0 and the running main window takes the keyboard focus back. A
   second launch pointed at a display and a session bus that only record
   visitors ends with status 0 without touching either and leaves no process
   behind. The running program then quits with status 0 and removes the socket.
"""
import argparse
import ctypes
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile

from e2e_checks import check, failures, poll, run

SOCKET = "/tmp/health_orvel_desktop_doctor_si.sock"
PRODUCT = "Orvel Doctor"
NOBODY = 65534


class Keyboard:
    """The X server's keyboard focus, read and moved as a window manager would."""

    def __init__(self):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                            ctypes.POINTER(ctypes.c_int)]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def focus(self):
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x11.XSync(self.display, 0)
        self.x11.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def move_to_root(self):
        pointer_root = 1
        self.x11.XSetInputFocus(self.display, pointer_root, pointer_root, 0)
        self.x11.XSync(self.display, 0)


class Program:
    def __init__(self, executable, log):
        self.process = subprocess.Popen([executable], stdout=log, stderr=subprocess.STDOUT)
        found = poll(lambda: run("xdotool", "search", "--onlyvisible", "--name", f"^{PRODUCT}$"), 60)
        if not found:
            self.process.kill()
            self.process.wait()
            raise TimeoutError("the main window did not appear")
        self.window = int(found.split()[0])

    def quit(self):
        run("xdotool", "windowfocus", "--sync", str(self.window))
        run("xdotool", "key", "--clearmodifiers", "ctrl+q")
        try:
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


def plant_foreign_socket():
    """A child that, as user 65534, listens at the path and reports how many
    bytes the first connection gave it (or nothing when none came)."""
    report_read, report_write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(report_read)
        try:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(SOCKET)
            listener.listen(4)
            os.write(report_write, b"listening\n")
            connection, _ = listener.accept()
            connection.settimeout(10)
            received = 0
            while chunk := connection.recv(65536):
                received += len(chunk)
            os.write(report_write, f"received {received}\n".encode())
        except Exception as error:  # noqa: BLE001 (reported to the parent)
            os.write(report_write, f"error {error}\n".encode())
        os._exit(0)
    os.close(report_write)
    return child, os.fdopen(report_read)


def foreign_socket_phase(executable, log):
    child, report = plant_foreign_socket()
    if report.readline().strip() != "listening":
        os.waitpid(child, 0)
        print("SKIP: cannot act as another user here", flush=True)
        return
    try:
        program = Program(executable, log)
    except TimeoutError:
        program = None
        check(False, "with another user's socket at the hand-off path the program did not start")
    ready, _, _ = select.select([report], [], [], 10)
    line = report.readline().strip() if ready else "nothing"
    check(line in ("received 0", "nothing"), f"the launch handed another user's socket its message ({line})")
    if program:
        check(program.quit() == 0, "the program did not quit with status 0")
    info = os.lstat(SOCKET) if os.path.exists(SOCKET) else None
    check(info is not None and info.st_uid == NOBODY, "the other user's socket was removed or replaced")
    os.kill(child, signal.SIGKILL)
    os.waitpid(child, 0)
    os.unlink(SOCKET)


def stopped_peer():
    """A process that connects, sends half a message and stops itself."""
    code = (
        "import os, signal, socket\n"
        f"s = socket.socket(socket.AF_UNIX); s.connect({SOCKET!r})\n"
        "s.sendall(b'/stop')\n"
        "os.kill(os.getpid(), signal.SIGSTOP)\n"
    )
    peer = subprocess.Popen([sys.executable, "-c", code])

    def is_stopped():
        with open(f"/proc/{peer.pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "T"

    if not poll(is_stopped, 10):
        raise RuntimeError("the stopped peer did not stop")
    return peer


def recording_listeners(folder):
    """A display on loopback TCP and a session bus on a Unix socket that only
    note whether anybody connected."""
    display = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    for number in range(50, 100):
        try:
            display.bind(("127.0.0.1", 6000 + number))
            break
        except OSError:
            continue
    display.listen(4)
    bus_path = os.path.join(folder, "bus")
    bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bus.bind(bus_path)
    bus.listen(4)
    env = dict(os.environ, DISPLAY=f"127.0.0.1:{display.getsockname()[1] - 6000}",
               DBUS_SESSION_BUS_ADDRESS=f"unix:path={bus_path}")
    return env, [display, bus]


def visitors(listeners):
    ready, _, _ = select.select(listeners, [], [], 0.5)
    return len(ready)


def own_children():
    me = str(os.getpid())
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[1] == me:
                    found.add(int(entry))
        except OSError:
            continue
    return found


def launch_again(executable, env, log):
    """Its exit status, or None when it did not end within 30 s."""
    process = subprocess.Popen([executable], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        return process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def second_launch_phase(executable, log, folder):
    program = Program(executable, log)
    check(poll(lambda: os.path.exists(SOCKET), 10), "the running program does not listen at the hand-off path")
    idle = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    idle.connect(SOCKET)
    peer = stopped_peer()
    keyboard = Keyboard()

    keyboard.move_to_root()
    check(keyboard.focus() != program.window, "the focus could not be moved off the main window")
    no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    status = launch_again(executable, no_display, log)
    check(status == 0, f"a second launch without DISPLAY ended with status {status}")
    check(poll(lambda: keyboard.focus() == program.window, 15),
          "the running main window did not take the focus back after a second launch")

    # Orphans of the second launch come to this process instead of init.
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_child_subreaper = 36
    libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0)
    env, listeners = recording_listeners(folder)
    before = own_children()
    status = launch_again(executable, env, log)
    check(status == 0, f"a second launch with a display ended with status {status}")
    check(visitors(listeners) == 0, "a second launch opened the display or the session bus")
    left = poll(lambda: own_children() - before == set(), 2)
    check(left, f"a second launch left processes behind: {own_children() - before}")

    idle.close()
    peer.kill()
    peer.wait()
    check(program.quit() == 0, "the running program did not quit with status 0")
    check(not os.path.exists(SOCKET), "the running program left its socket behind")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--executable", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder, open(os.path.join(os.environ["HOME"], "program.log"), "w") as log:
        if os.geteuid() == 0:
            foreign_socket_phase(args.executable, log)
        else:
            print("SKIP: another user's socket needs root", flush=True)
        second_launch_phase(args.executable, log, folder)
    if failures:
        with open(os.path.join(os.environ["HOME"], "program.log")) as log:
            sys.stdout.write(log.read()[-4000:])
        sys.exit(1)
    print("second launch: all checks passed")


if __name__ == "__main__":
    main()
