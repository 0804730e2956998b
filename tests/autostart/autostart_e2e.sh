#!/usr/bin/env bash
# Open at Login on Linux, end to end: the check mark in the real program's
# menu (read off the screen), what openbox's login runner lists, and what the
# next login (a real openbox session) starts agree, with the user's own entry,
# with an entry in the system's autostart folder that starts the program for
# everyone, and with that entry turned off by the user, from the menu or from
# the desktop's settings. The program is installed in a folder whose name a
# desktop must quote. Runs inside with_display.sh (a fresh display, a
# temporary HOME, a mount namespace of its own):
#   with_display.sh -- autostart_e2e.sh "<path to Orvel Doctor>"
set -euo pipefail

identifier="health.orvel.desktop.doctor"
here=$(dirname "$0")
# The openbox runner hands the Exec line to the shell as it stands, so the
# folder holds every reserved character that needs no backslash inside quotes.
installed="$HOME/Applications/Orvel (x86); it's #1 & <more>|*?~"
mkdir -p "$installed"
cp "$1" "$installed/Orvel Doctor"
program="$installed/Orvel Doctor"
entry="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/$identifier.desktop"
system_entry="/etc/xdg/autostart/$identifier.desktop"
session=""
# Set while the program the last login started runs: it is not this shell's child.
started=""

source "$here/../e2e/program_session.sh"

end_session() {
  if [[ -n "$started" ]] && kill -0 "$started" 2>/dev/null; then kill "$started"; fi
  if [[ -n "$session" ]] && kill -0 "$session" 2>/dev/null; then
    kill "$session"
    wait "$session" || true
  fi
  session=""
}
trap end_session EXIT

# The system's autostart folder, as this namespace alone sees it: empty but for
# what the cases put there.
[[ -d /etc/xdg/autostart ]] || fail "this system has no /etc/xdg/autostart to stand in for"
mount -t tmpfs -o size=64k,mode=0755 orvel-system-autostart /etc/xdg/autostart ||
  fail "cannot mount a tmpfs over /etc/xdg/autostart"
# A last settings folder whose one entry, started after every other, shows that
# a login's runner has done all it was going to do.
last="$HOME/last-config"
mkdir -p "$last/autostart"
printf '[Desktop Entry]\nType=Application\nName=Login done\nExec=/usr/bin/touch "%s"\n' "$HOME/login-done" \
  >"$last/autostart/zz-login-done.desktop"
export XDG_CONFIG_DIRS="/etc/xdg:$last"
runner=$(ls /usr/lib/*/openbox-xdg-autostart /usr/libexec/openbox-xdg-autostart 2>/dev/null | head -1) ||
  true
[[ -x "$runner" ]] || fail "openbox-xdg-autostart is not installed"

menu_windows() {
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" | wc -l
}

# Opens the first menu, whose third item is "Open at Login" (separators are
# passed over), and chooses that item.
toggle_open_at_login() {
  press F10
  wait_for '[[ $(menu_windows) -gt 0 ]]' || fail "F10 opened no menu"
  press Down Down Down Return
  wait_for '[[ $(menu_windows) -eq 0 ]]' || fail "the menu stayed open"
}

# "on" or "off": the check mark of "Open at Login" as the screen shows it.
shown_mark() {
  press F10
  python3 "$here/menu_mark.py" "$window" "$pid" || fail "the mark of Open at Login could not be read"
  press Escape
  wait_for '[[ $(menu_windows) -eq 0 ]]' || fail "the menu stayed open"
}

# "on" or "off": whether openbox's runner would start the entry at the next login.
runner_says() {
  "$runner" --list | awk -v name="/$identifier.desktop" '
    /^\[[* ]\] / { mark = substr($0, 2, 1) }
    index($0, "File: ") && substr($0, length($0) - length(name) + 1) == name { found = mark; exit }
    END { print (found == "*" ? "on" : "off") }'
}

expect_state() {
  local expected=$1 what=$2 mark listed
  mark=$(shown_mark)
  listed=$(runner_says)
  [[ "$mark" == "$expected" ]] || fail "$what: Open at Login shows $mark, not $expected"
  [[ "$listed" == "$expected" ]] || fail "$what: openbox's runner says $listed, not $expected: $("$runner" --list)"
}

# Logs in: a real openbox session, whose runner starts the autostart entries.
# With "starts", the program must come up from its entry (then `pid` and
# `window` name it); with "starts-nothing", the runner must finish without it.
log_in() {
  local expected=$1
  rm -f "$HOME/login-done"
  openbox-session >>"$HOME/openbox.log" 2>&1 &
  session=$!
  if [[ "$expected" == starts ]]; then
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Orvel Doctor" | head -1) ||
      fail "the login did not start the program; openbox said: $(cat "$HOME/openbox.log")"
    pid=$(xdotool getwindowpid "$window")
    started=$pid
    [[ "$(readlink "/proc/$pid/exe")" == "$program" ]] ||
      fail "the login started $(readlink "/proc/$pid/exe") instead of $program"
    xdotool windowactivate --sync "$window"
  else
    wait_for '[[ -e "$HOME/login-done" ]]' ||
      fail "the login's runner did not finish; openbox said: $(cat "$HOME/openbox.log")"
    local process
    for process in $(pgrep -x "Orvel Doctor"); do
      [[ "$(readlink "/proc/$process/exe" 2>/dev/null)" != "$program" ]] || fail "the login started the program"
    done
  fi
}

# Quits the program the login started, then ends the session.
quit_and_log_out() {
  if [[ -n "$started" ]]; then
    press ctrl+q
    wait_for "! kill -0 $started 2>/dev/null" || fail "Quit did not end the program started at login"
    started=""
    pid=""
  fi
  end_session
}

# ---- the user's own entry: chosen from the menu, started by the next login, chosen again ----
start_program
[[ ! -e "$entry" ]] || fail "an autostart entry exists before the menu was used"
expect_state off "with no entry at all"
toggle_open_at_login
wait_for '[[ -f "$entry" ]]' || fail "Open at Login wrote no autostart entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry: $(cat "$entry")"
grep -qxF "Exec=\"$program\"" "$entry" || fail "the entry does not start $program: $(cat "$entry")"
expect_state on "once chosen"
quit_program

log_in starts
expect_state on "in the program the login started"
quit_and_log_out

start_program
toggle_open_at_login
wait_for '[[ ! -e "$entry" ]]' || fail "Open at Login did not remove the autostart entry"
expect_state off "once chosen again"
quit_program
log_in starts-nothing
quit_and_log_out

# ---- the system's entry starts the program for everyone; the user turns it off from the menu ----
printf '[Desktop Entry]\nType=Application\nName=Orvel Doctor\nExec="%s"\n' "$program" >"$system_entry"
log_in starts
expect_state on "with the system's entry"
toggle_open_at_login
wait_for '[[ -f "$entry" ]] && grep -qx "Hidden=true" "$entry"' ||
  fail "turning the system's entry off wrote no hidden entry: $(cat "$entry" 2>&1)"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the hidden entry: $(cat "$entry")"
expect_state off "with the system's entry turned off"
quit_and_log_out
log_in starts-nothing
quit_and_log_out

# ---- turned off in the desktop's settings: a copy of the system's entry with Hidden=true ----
{ cat "$system_entry"; echo "Hidden=true"; } >"$entry"
start_program
expect_state off "with the system's entry turned off by the desktop"
toggle_open_at_login
wait_for '! grep -q "Hidden" "$entry"' || fail "turning it on again left the entry hidden: $(cat "$entry")"
expect_state on "turned on again"
quit_program
log_in starts
quit_and_log_out

[[ ! -e "$HOME/Library" ]] || fail "the sessions created $HOME/Library"
echo "autostart_e2e: passed"
