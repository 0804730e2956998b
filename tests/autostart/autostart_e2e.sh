#!/usr/bin/env bash
# Open at Login on Linux, end to end. The real program, installed in a folder
# whose name a desktop must quote, writes its XDG autostart entry from the menu;
# the next login, a real openbox session whose runner starts the user's
# autostart entries, starts the program from that entry; the menu then removes
# the entry again. Runs inside with_display.sh (a fresh display and a
# temporary HOME):
#   with_display.sh -- autostart_e2e.sh "<path to Orvel Doctor>"
set -euo pipefail

identifier="health.orvel.desktop.doctor"
# The openbox runner hands the Exec line to the shell as it stands, so the
# folder holds every reserved character that needs no backslash inside quotes.
installed="$HOME/Applications/Orvel (x86); it's #1 & <more>|*?~"
mkdir -p "$installed"
cp "$1" "$installed/Orvel Doctor"
program="$installed/Orvel Doctor"
entry="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/$identifier.desktop"
session=""

source "$(dirname "$0")/../e2e/program_session.sh"

end_session() {
  if [[ -n "$session" ]] && kill -0 "$session" 2>/dev/null; then
    kill "$session"
    wait "$session" || true
  fi
  session=""
}
trap end_session EXIT

toggle_open_at_login() {
  xdotool key --clearmodifiers F10
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Return
}

# ---- chosen from the menu: the entry names the installed program ----
start_program 1
[[ ! -e "$entry" ]] || fail "an autostart entry exists before the menu was used"
toggle_open_at_login
wait_for '[[ -f "$entry" ]]' || fail "Open at Login wrote no autostart entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry: $(cat "$entry")"
grep -qxF "Exec=\"$program\"" "$entry" || fail "the entry does not start $program: $(cat "$entry")"
quit_program

# ---- the next login starts it ----
# The session's own configuration, without the system's autostart entries.
system_config="$HOME/system-config"
mkdir -p "$system_config"
cp -r /etc/xdg/openbox "$system_config/"
XDG_CONFIG_DIRS="$system_config" openbox-session >>"$HOME/openbox.log" 2>&1 &
session=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Orvel Doctor" | head -1) ||
  fail "the login did not start the program; openbox said: $(cat "$HOME/openbox.log")"
started=$(xdotool getwindowpid "$window")
[[ "$(readlink "/proc/$started/exe")" == "$program" ]] ||
  fail "the login started $(readlink "/proc/$started/exe") instead of $program"
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+q
wait_for "! kill -0 $started 2>/dev/null" || fail "Quit did not end the program started at login"
end_session

# ---- chosen again: the entry is gone ----
start_program 1
toggle_open_at_login
wait_for '[[ ! -e "$entry" ]]' || fail "Open at Login did not remove the autostart entry"
quit_program
[[ ! -e "$HOME/Library" ]] || fail "the session created $HOME/Library"

echo "autostart_e2e: passed"
