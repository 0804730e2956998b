#!/usr/bin/env bash
# The menu in the real program: the zoom shortcuts write preferences.json and a
# restart keeps the factor; "Open at Login" writes and removes the launch agent.
# Runs inside with_display.sh (a fresh display and a temporary HOME):
#   with_display.sh -- menu_e2e.sh "<path to Orvel Doctor>"
set -euo pipefail

program="$1"
identifier="health.orvel.desktop.doctor"
preferences="$HOME/Library/Application Support/$identifier/preferences.json"
agent="$HOME/Library/LaunchAgents/$identifier.plist"

source "$(dirname "$0")/program_session.sh"

press() {
  xdotool key --clearmodifiers "$@"
}

# Quit, then wait for the program's web processes too, so that nothing still
# writes into HOME afterwards.
quit_program_and_helpers() {
  local helpers
  helpers=$(pgrep -P "$pid" | tr '\n' ' ' || true)
  quit_program
  for helper in $helpers; do
    wait_for "! kill -0 $helper 2>/dev/null" || fail "web process $helper outlived the program"
  done
}

expect_zoom_file() {
  local expected
  expected=$(printf '{\n  "zoom": %s\n}' "$1")
  wait_for '[[ -f "$preferences" && "$(cat "$preferences"; echo x)" == "${expected}x" ]]' ||
    fail "preferences.json is not the text for $1: $(od -c "$preferences" 2>&1 | head -5)"
}

# The entry "Open at Login": the first menu, third item after About and
# "Check for Updates…" (separators are passed over).
toggle_open_at_login() {
  press F10
  sleep 0.5
  press Down Down Down Return
}

# ---- zoom ----
start_program
sleep 1
[[ ! -e "$preferences" ]] || fail "preferences.json was written at start"
press ctrl+equal
expect_zoom_file 1.1
[[ $(stat -c %s "$preferences") -eq 17 ]] || fail "preferences.json is not 17 bytes long"
quit_program_and_helpers

# After a restart the file still holds 1.1 and the next step starts from it.
start_program
sleep 1
expect_zoom_file 1.1
press ctrl+equal
expect_zoom_file 1.25
press ctrl+minus
expect_zoom_file 1.1
press ctrl+0
expect_zoom_file 1.0

# ---- launch at login ----
executable=$(realpath "$program")
expected_agent=$(printf '%s\n' \
  '<?xml version="1.0" encoding="UTF-8"?>' \
  '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
  '<plist version="1.0">' \
  '  <dict>' \
  '  <key>Label</key>' \
  "  <string>$identifier</string>" \
  '  <key>ProgramArguments</key>' \
  "  <array><string>$executable</string></array>" \
  '  <key>RunAtLoad</key>' \
  '  <true/>' \
  '  </dict>' \
  '</plist>')
[[ ! -e "$agent" ]] || fail "a launch agent exists before the menu was used"
toggle_open_at_login
wait_for '[[ -f "$agent" ]]' || fail "Open at Login wrote no property list"
[[ "$(cat "$agent"; echo x)" == "${expected_agent}x" ]] || fail "unexpected property list: $(cat "$agent")"
toggle_open_at_login
wait_for '[[ ! -e "$agent" ]]' || fail "Open at Login did not remove the property list"

quit_program_and_helpers
echo "menu_e2e: passed"
