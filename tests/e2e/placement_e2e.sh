#!/usr/bin/env bash
# The main window's placement in the real program: a remembered record is
# restored and comes back unchanged when the window is left alone, and a move by
# the user is recorded with the position it came from. Runs inside
# with_display.sh (a fresh display and a temporary HOME):
#   with_display.sh -- placement_e2e.sh "<path to Orvel Doctor>"
set -euo pipefail

program="$1"
data="${XDG_CONFIG_HOME:-$HOME/.config}/health.orvel.desktop.doctor"
state="$data/.window-state.json"

source "$(dirname "$0")/program_session.sh"

# The file's text for one "main" record, as the program writes it.
record() {
  local width=$1 height=$2 x=$3 y=$4 prev_x=$5 prev_y=$6 maximized=$7
  printf '{\n  "main": {\n    "width": %s,\n    "height": %s,\n    "x": %s,\n    "y": %s,\n    "prev_x": %s,\n    "prev_y": %s,\n    "maximized": %s,\n    "visible": true,\n    "decorated": true,\n    "fullscreen": false\n  }\n}' \
    "$width" "$height" "$x" "$y" "$prev_x" "$prev_y" "$maximized"
}

expect_file() {
  local expected=$1 what=$2
  [[ "$(cat "$state"; echo x)" == "${expected}x" ]] || fail "$what; the file holds:
$(cat "$state")"
}

mkdir -p "$data"

# ---- left alone: the record comes back as it was written ----
written=$(record 1200 760 50 60 7 8 false)
printf '%s' "$written" >"$state"
start_program 2  # until the start page is drawn the window has settled where it goes
read -r x y < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
[[ "$x $y" == "50 60" ]] || fail "the window was not restored to 50,60 but to $x,$y"
quit_program
expect_file "$written" "a window left alone changed its record"

# ---- a maximized record keeps the position from before maximizing ----
written=$(record 1200 760 0 0 7 8 true)
printf '%s' "$written" >"$state"
start_program 2
quit_program
expect_file "$written" "a maximized window left alone changed its record"

# ---- moved by the user: the record follows, keeping where it came from ----
written=$(record 1200 760 50 60 7 8 false)
printf '%s' "$written" >"$state"
start_program 2
xdotool windowmove --sync "$window" 300 200
sleep 1
quit_program
expect_file "$(record 1200 760 300 200 50 60 false)" "a move by the user was not recorded"

echo "placement_e2e: passed"
