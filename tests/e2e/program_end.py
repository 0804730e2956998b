#!/usr/bin/python3
"""How the program ends, as the user and the desktop end it.

Runs inside with_display.sh, without a window manager or under openbox, with
real input (XTEST keys through xdotool) and real peers: a stand-in clipboard
manager (an X client owning CLIPBOARD_MANAGER) and a stand-in session manager
on the session bus.

--case clipboard (focus_check: the shell's windows on a portal on the loopback)
  1. Ctrl+A, Ctrl+C in the main window's field, then Ctrl+Q: the program ends
     with status 0, the clipboard manager was asked to save the clipboard and
     took the text, and the text can still be pasted once the program is gone.
  2. The same with Ctrl+W on the main window.
  3. With a clipboard manager that never answers: SIGTERM, and while the
     program waits for the manager, another SIGTERM ends the process at once,
     by the signal, rather than when GTK gives up waiting.
--case dialogs (focus_check)
  0. Print from the main window's print dialog, Print to File chosen: the
     file appears in the program's working folder (where the checks below look).
  1. A print dialog open on a popup, Print to File chosen, Ctrl+W in the main
     window: status 0, and no file is printed.
  2. The main window's print dialog open, Print to File chosen, Ctrl+Q in a
     popup: status 0, and no file is printed.
--case session (the Doctor edition's executable and its placement file)
  The main window moved, then SIGTERM; the same with SIGHUP; the same with a
  session manager announcing the end of the session. Each ends the program
  with status 0 with the new position in .window-state.json, and the session
  manager hears that the session may end. No run changes the environment while
  a thread of the program's, GLib's or WebKit's runs beside the main thread
  (GTK's own clearing of DESKTOP_AUTOSTART_ID as the application registers
  aside): the only thread before them, JavaScriptCore's memory scavenger,
  started as the libraries load, keeps the process's name.
"""
import argparse
import contextlib
import json
import os
import signal
import subprocess
import sys
import threading

from e2e_checks import check, failures, poll, run, wait_for
from window_focus import Program, Session, start_openbox

FIELD_TEXT = "text of the main window"
PRODUCT = "Orvel Doctor"
IDENTIFIER = "health.orvel.desktop.doctor"
# Generous: the program ends within a second or two when all is well.
END_LIMIT = 30


class Peer:
    """A helper process that reports on its standard output, one line each."""

    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def wait_for_line(self, prefix, timeout=15):
        """The first line starting with `prefix` within `timeout` seconds, else None."""
        with self.changed:
            self.changed.wait_for(lambda: any(line.startswith(prefix) for line in self.lines), timeout)
            return next((line for line in self.lines if line.startswith(prefix)), None)

    def tell(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        self.process.kill()
        self.process.wait()


def ended(process, what):
    """The process's status once it ends within END_LIMIT seconds; None (a failure) otherwise."""
    try:
        return process.wait(timeout=END_LIMIT)
    except subprocess.TimeoutExpired:
        check(False, f"{what}: the program is still running after {END_LIMIT} s")
        process.kill()
        process.wait()
        return None


# ---- the clipboard ----

@contextlib.contextmanager
def field_program(args, window_manager):
    """focus_check with the focus in the main window's field; killed at the end
    of the block if it is still running."""
    program = Program(args.focus_check)
    try:
        session = Session(program, window_manager)
        session.xid("main")
        wait_for(lambda: program.eval("main", "document.getElementById('field').value") == FIELD_TEXT, 20,
                 "the main window's page")
        session.focus("main")
        yield program.process, session
    finally:
        if program.running():
            program.process.kill()
            program.process.wait()


@contextlib.contextmanager
def copied_field(args, window_manager, *manager_options):
    """The main window's field copied with Ctrl+A, Ctrl+C beside a clipboard
    manager; the session is None when the copy failed."""
    manager = Peer([args.clipboard_manager, *manager_options])
    try:
        wait_for(lambda: manager.wait_for_line("ready"), 15, "the clipboard manager")
        with field_program(args, window_manager) as (process, session):
            session.keys("ctrl+a")
            session.keys("ctrl+c")
            copied = check(session.wait_for_clipboard(FIELD_TEXT),
                           f"Ctrl+A, Ctrl+C put {session.clipboard_text()!r} on the clipboard")
            yield manager, process, session if copied else None
    finally:
        manager.stop()


def clipboard_survives(args, window_manager, keys):
    with copied_field(args, window_manager) as (manager, process, session):
        if not session:
            return
        session.keys(keys)
        status = ended(process, keys)
        check(status == 0, f"{keys}: the program ended with status {status}")
        check(manager.wait_for_line("save-targets") is not None,
              f"{keys}: the clipboard manager was never asked to save the clipboard")
        saved = manager.wait_for_line("saved ")
        check(saved == "saved " + FIELD_TEXT, f"{keys}: the clipboard manager saved {saved!r}")
        check(session.wait_for_clipboard(FIELD_TEXT),
              f"{keys}: after the end the clipboard holds {session.clipboard_text()!r}")


def second_signal_ends_at_once(args, window_manager):
    with copied_field(args, window_manager, "--silent") as (manager, process, session):
        if not session:
            return
        process.send_signal(signal.SIGTERM)
        if not check(manager.wait_for_line("save-targets", END_LIMIT) is not None,
                     "after SIGTERM the program never asked the clipboard manager to save the clipboard"):
            return
        process.send_signal(signal.SIGTERM)
        status = ended(process, "a second SIGTERM")
        check(status == -signal.SIGTERM,
              f"a second SIGTERM while the program was ending left it to end with status {status}")


# ---- dialogs ----

def print_dialog(session, label):
    """Opens the print dialog of `label` with Ctrl+P and chooses Print to File,
    so that the dialog would print at once if it were answered with Print."""
    session.focus(label)
    session.keys("ctrl+p")
    dialog = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Print$").split(), 15,
                      f"the print dialog of {label}")[0]
    how = "windowactivate" if session.window_manager != "none" else "windowfocus"
    subprocess.run(["xdotool", how, "--sync", dialog], check=True, timeout=10)
    session.keys("Down")


def printed_file():
    return os.path.exists(os.path.join(os.getcwd(), "output.pdf"))


def printing_prints(args, window_manager):
    with field_program(args, window_manager) as (process, session):
        print_dialog(session, "main")
        session.keys("Return")
        check(poll(printed_file, 30), "Print in the print dialog wrote no output.pdf in the working folder")
        session.focus("main")
        session.keys("ctrl+q")
        ended(process, "Ctrl+Q after printing")
    if printed_file():
        os.remove("output.pdf")


def dialog_does_not_hold(args, window_manager, dialog_in, keys_in, keys):
    what = f"{keys} in {keys_in} with the print dialog of {dialog_in} open"
    with field_program(args, window_manager) as (process, session):
        session.open_popup("portal-1", "/popup/a", "left=960,top=120,width=800,height=600")
        print_dialog(session, dialog_in)
        session.focus(keys_in)
        session.keys(keys)
        status = ended(process, what)
        check(status == 0, f"{what}: the program ended with status {status}")
        check(not printed_file(), f"{what}: the dismissed dialog printed output.pdf")


# ---- the end of the session ----

def frame_position(window):
    """Where the window's frame (the window itself without a window manager) is on the screen."""
    geometry = {}
    for line in run("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        geometry[key] = value.strip()
    x, y = int(geometry["Absolute upper-left X"]), int(geometry["Absolute upper-left Y"])
    extents = run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    if "=" in extents:
        left, _, top, _ = (int(n) for n in extents.split("=")[1].split(","))
        x, y = x - left, y - top
    return x, y


def environment_changes_with_threads(log, pid):
    """The program's changes of the environment made while a thread of the
    program's, GLib's or WebKit's ran (named threads: only JavaScriptCore's
    scavenger keeps the process's name)."""
    found = []
    if not os.path.exists(log):
        return found
    with open(log) as lines:
        for line in lines:
            process, _, rest = line.rstrip("\n").partition(" ")
            if int(process) != pid:
                continue
            change, _, names = rest.partition(": ")
            threads = names.split(",")
            if change.startswith("unsetenv DESKTOP_AUTOSTART_ID "):
                continue  # GTK's own, as the application registers on the bus
            if any(name != threads[0] for name in threads):
                found.append(rest)
    return found


def session_end_keeps_placement(args, way):
    data = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config")), IDENTIFIER)
    state = os.path.join(data, ".window-state.json")
    if os.path.exists(state):
        os.remove(state)
    guard_log = os.path.join(os.environ["HOME"], f"environment-{way}.log")
    session_manager = None
    if way == "session-manager":
        session_manager = Peer([sys.executable, args.session_manager])
        wait_for(lambda: session_manager.wait_for_line("ready"), 15, "the session manager")
    env = dict(os.environ, LD_PRELOAD=args.env_guard, ORVEL_ENV_GUARD_LOG=guard_log,
               DESKTOP_STARTUP_ID="program_end-1")
    log = open(os.path.join(os.environ["HOME"], "doctor.log"), "ab")
    program = subprocess.Popen([args.doctor], env=env, stdout=log, stderr=log)
    try:
        window = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", f"^{PRODUCT}$").split(), 30,
                          "the main window")[0]
        subprocess.run(["xdotool", "windowmove", "--sync", window, "300", "200"], check=True, timeout=10)
        moved_to = frame_position(window)
        if way == "session-manager":
            check(session_manager.wait_for_line(f"RegisterClient {IDENTIFIER}") is not None,
                  "the program did not register with the session manager under its identifier")
            session_manager.tell(f"query-end {IDENTIFIER}")
        else:
            program.send_signal(signal.SIGTERM if way == "SIGTERM" else signal.SIGHUP)
        status = ended(program, way)
        check(status == 0, f"{way}: the program ended with status {status}")
        if session_manager:
            check(session_manager.wait_for_line("EndSessionResponse") == "EndSessionResponse true",
                  "the session manager never heard that the session may end")
        try:
            with open(state) as file:
                record = json.load(file)["main"]
            check((record["x"], record["y"]) == moved_to,
                  f"{way}: the placement file holds {record['x']},{record['y']}, not {moved_to[0]},{moved_to[1]}")
        except (OSError, ValueError, KeyError) as error:
            check(False, f"{way}: no placement of the main window was written ({error})")
        changes = environment_changes_with_threads(guard_log, program.pid)
        check(not changes, f"{way}: the environment changed beside other threads: {'; '.join(changes)}")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if session_manager:
            session_manager.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", choices=["clipboard", "dialogs", "session"], required=True)
    parser.add_argument("--window-manager", choices=["none", "openbox"], required=True)
    parser.add_argument("--focus-check")
    parser.add_argument("--clipboard-manager")
    parser.add_argument("--doctor")
    parser.add_argument("--session-manager")
    parser.add_argument("--env-guard")
    args = parser.parse_args()
    # Print to File writes into the working folder: one of the test's own.
    work = os.path.join(os.environ["HOME"], "work")
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    openbox = start_openbox() if args.window_manager == "openbox" else None
    try:
        if args.case == "clipboard":
            clipboard_survives(args, args.window_manager, "ctrl+q")
            clipboard_survives(args, args.window_manager, "ctrl+w")
            second_signal_ends_at_once(args, args.window_manager)
        elif args.case == "dialogs":
            printing_prints(args, args.window_manager)
            dialog_does_not_hold(args, args.window_manager, "portal-1", "main", "ctrl+w")
            dialog_does_not_hold(args, args.window_manager, "main", "portal-1", "ctrl+q")
        else:
            for way in ("SIGTERM", "SIGHUP", "session-manager"):
                session_end_keeps_placement(args, way)
    finally:
        if openbox:
            openbox.terminate()
            openbox.wait()

    name = f"program_end {args.case} ({args.window_manager})"
    if failures:
        print(f"{name}: {len(failures)} failure(s)")
        sys.exit(1)
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
