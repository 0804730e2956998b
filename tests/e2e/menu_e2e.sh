#!/usr/bin/env bash
# The menu in the real program: the zoom shortcuts write preferences.json and a
# restart keeps the factor; "Open at Login" writes and removes the autostart entry.
# Runs inside with_display.sh (a fresh display and a temporary HOME):
#   with_display.sh -- menu_e2e.sh "<path to Orvel Doctor>"
set -euo pipefail

program="$1"
identifier="health.orvel.desktop.doctor"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
preferences="$config/$identifier/preferences.json"
entry="$config/autostart/$identifier.desktop"

source "$(dirname "$0")/program_session.sh"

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
[[ "$executable" != *[\"\`\$\\%]* ]] || fail "this check spells the Exec line of a plain path only: $executable"
expected_entry=$(printf '%s\n' \
  '[Desktop Entry]' \
  'Type=Application' \
  'Name=Orvel Doctor' \
  "Exec=\"$executable\"")
[[ ! -e "$entry" ]] || fail "an autostart entry exists before the menu was used"
toggle_open_at_login
wait_for '[[ -f "$entry" ]]' || fail "Open at Login wrote no autostart entry"
[[ "$(cat "$entry"; echo x)" == "${expected_entry}
x" ]] || fail "unexpected autostart entry: $(cat "$entry")"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the autostart entry"
toggle_open_at_login
wait_for '[[ ! -e "$entry" ]]' || fail "Open at Login did not remove the autostart entry"
[[ ! -e "$HOME/Library" ]] || fail "the session created $HOME/Library"

quit_program_and_helpers
echo "menu_e2e: passed"
