#!/usr/bin/env bash
# Where the real program keeps its files on Linux: in the XDG settings folder,
# with XDG_CONFIG_HOME set and unset, and never under ~/Library; the folders it
# makes above its data folder are the user's alone; relative XDG folders count
# for nothing; files that an earlier build left in ~/Library/Application Support
# are carried over once; a FIFO or a link to an endless device at a file's path
# does not hold the program up; what killed saves left goes with the next save;
# a read-only or full settings folder makes the saves fail silently and leaves
# what was there. Runs inside with_display.sh (a fresh display, a temporary
# HOME and a mount namespace of its own):
#   with_display.sh -- data_folder_e2e.sh "<path to Orvel Doctor>"
set -euo pipefail

program="$1"
identifier="health.orvel.desktop.doctor"
base="$HOME"

source "$(dirname "$0")/../e2e/program_session.sh"

# A home of its own for each case, with the XDG folders inside it.
fresh_home() {
  export HOME="$base/$1"
  mkdir -p "$HOME"
  cd "$HOME"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
}

zoom_text() {
  printf '{\n  "zoom": %s\n}' "$1"
}

# The file's text for one "main" record, as the program writes it.
record() {
  local x=$1 y=$2 prev_x=$3 prev_y=$4
  printf '{\n  "main": {\n    "width": 1200,\n    "height": 760,\n    "x": %s,\n    "y": %s,\n    "prev_x": %s,\n    "prev_y": %s,\n    "maximized": false,\n    "visible": true,\n    "decorated": true,\n    "fullscreen": false\n  }\n}' \
    "$x" "$y" "$prev_x" "$prev_y"
}

expect_text() {
  local file=$1 expected=$2 what=$3
  wait_for '[[ -f "$file" && "$(cat "$file"; echo x)" == "${expected}x" ]]' ||
    fail "$what; $file holds: $(cat "$file" 2>&1)"
}

expect_no_library() {
  [[ ! -e "$HOME/Library" ]] || fail "the session created $HOME/Library: $(find "$HOME/Library" | head)"
}

expect_mode() {
  local folder=$1 mode=$2
  [[ "$(stat -c %a "$folder")" == "$mode" ]] || fail "$folder was made with mode $(stat -c %a "$folder"), not $mode"
}

window_position() {
  xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'
}

menu_windows() {
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" | wc -l
}

# The entry "Open at Login": the first menu, third item after About and
# "Check for Updates…" (separators are passed over).
toggle_open_at_login() {
  press F10
  wait_for '[[ $(menu_windows) -gt 0 ]]' || fail "F10 opened no menu"
  press Down Down Down Return
  wait_for '[[ $(menu_windows) -eq 0 ]]' || fail "the menu stayed open"
}

# ---- a first session: zoom in, move the window, quit ----
first_session() {
  local data=$1
  start_program
  press ctrl+equal
  expect_text "$data/preferences.json" "$(zoom_text 1.1)" "the zoom went elsewhere"
  xdotool windowmove --sync "$window" 300 200
  quit_program_and_helpers
  [[ -f "$data/.window-state.json" ]] || fail "no .window-state.json in $data"
  grep -q '"x": 300,' "$data/.window-state.json" || fail "the move is not in $data/.window-state.json"
  expect_no_library
}

fresh_home set
export XDG_CONFIG_HOME="$HOME/elsewhere/settings"
first_session "$XDG_CONFIG_HOME/$identifier"
[[ ! -e "$HOME/.config/$identifier" ]] || fail "files went to ~/.config although XDG_CONFIG_HOME is set"
expect_mode "$HOME/elsewhere" 700
expect_mode "$XDG_CONFIG_HOME" 700
expect_mode "$XDG_CONFIG_HOME/$identifier" "$(printf '%o' $((0777 & ~$(umask))))"

fresh_home unset
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
first_session "$HOME/.config/$identifier"
# The settings, the website data and the web cache, and the folders above them.
for folder in .config .local .local/share ".local/share/$identifier" .cache ".cache/$identifier"; do
  expect_mode "$HOME/$folder" 700
done

# ---- relative XDG folders are invalid, to be ignored: nothing lands beside the working folder ----
fresh_home relative
mkdir work
cd work
export XDG_CONFIG_HOME=settings XDG_DATA_HOME=data XDG_CACHE_HOME=cache
first_session "$HOME/.config/$identifier"
[[ -z "$(ls -A)" ]] || fail "files went into the working folder: $(find . | head)"
[[ -e "$HOME/.local/share/$identifier/cookies.sqlite" ]] ||
  fail "the website data is not in ~/.local/share: $(find "$HOME" -name cookies.sqlite)"
[[ -d "$HOME/.cache/$identifier" ]] || fail "the web cache is not in ~/.cache: $(ls -A "$HOME/.cache" 2>&1)"

# ---- files in the place of earlier builds are carried over once ----
fresh_home carried
old="$HOME/Library/Application Support/$identifier"
new="$XDG_CONFIG_HOME/$identifier"
mkdir -p "$old"
zoom_text 1.5 >"$old/preferences.json"
record 50 60 7 8 >"$old/.window-state.json"
cp -a "$old" "$base/old-before"

start_program
cmp -s "$old/preferences.json" "$new/preferences.json" || fail "preferences.json was not carried over at start"
cmp -s "$old/.window-state.json" "$new/.window-state.json" || fail ".window-state.json was not carried over at start"
wait_for '[[ "$(window_position)" == "50 60" ]]' || fail "the carried placement was not restored: $(window_position)"
press ctrl+equal
expect_text "$new/preferences.json" "$(zoom_text 1.75)" "the carried zoom 1.5 was not the one stepped from"
quit_program_and_helpers
diff -r "$base/old-before" "$old" >/dev/null || fail "the earlier folder was changed"

# Once carried, the earlier files are not read again.
zoom_text 0.5 >"$old/preferences.json"
start_program
press ctrl+minus
expect_text "$new/preferences.json" "$(zoom_text 1.5)" "the carried zoom was read again from the earlier place"
quit_program_and_helpers

# ---- a FIFO, then a link to an endless device, at each file: the defaults, and every file saved whole ----
for odd in fifo endless; do
  fresh_home "$odd"
  data="$XDG_CONFIG_HOME/$identifier"
  entry="$XDG_CONFIG_HOME/autostart/$identifier.desktop"
  mkdir -p "$data" "$(dirname "$entry")"
  for file in "$data/preferences.json" "$data/.window-state.json" "$entry"; do
    if [[ $odd == fifo ]]; then mkfifo "$file"; else ln -s /dev/zero "$file"; fi
  done
  # What saves killed before their rename left.
  touch "$data/.preferences.json.0123456789abcdef.tmp" "$data/..window-state.json.fedcba9876543210.tmp"
  start_program
  # The zoom read as 1.0, launch at login as off, and the window at its built size.
  press ctrl+equal
  expect_text "$data/preferences.json" "$(zoom_text 1.1)" "with a $odd there the zoom did not start from 1.0"
  toggle_open_at_login
  wait_for '[[ -f "$entry" ]] && grep -q "^Exec=" "$entry"' ||
    fail "with a $odd there Open at Login did not turn on: $(ls -l "$entry")"
  [[ "$(xdotool getwindowgeometry --shell "$window" | grep WIDTH)" == "WIDTH=1440" ]] ||
    fail "with a $odd there the window was not made at its built size: $(xdotool getwindowgeometry "$window")"
  quit_program_and_helpers
  grep -q '"main"' "$data/.window-state.json" || fail "the placement was not saved over the $odd"
  [[ "$(LC_ALL=C ls -A "$data" | tr '\n' ' ')" == ".window-state.json preferences.json " ]] ||
    fail "files were left beside the data files: $(ls -A "$data")"
done

# ---- a read-only settings folder: every save fails silently ----
fresh_home read-only
mkdir -p "$XDG_CONFIG_HOME"
mount -t tmpfs -o ro,size=64k orvel-read-only "$XDG_CONFIG_HOME" || fail "cannot mount a read-only tmpfs"
start_program
press ctrl+equal
xdotool windowmove --sync "$window" 300 200
toggle_open_at_login
# Quit is handled after all of that, and the program must still be there to end with status 0.
quit_program_and_helpers
[[ -z "$(ls -A "$XDG_CONFIG_HOME")" ]] || fail "something was written: $(ls -A "$XDG_CONFIG_HOME")"
expect_no_library
umount "$XDG_CONFIG_HOME"

# ---- a full settings folder: the old files stay whole ----
fresh_home full
mkdir -p "$XDG_CONFIG_HOME"
mount -t tmpfs -o size=64k orvel-full "$XDG_CONFIG_HOME" || fail "cannot mount a tmpfs"
data="$XDG_CONFIG_HOME/$identifier"
mkdir -p "$data" "$XDG_CONFIG_HOME/autostart"
zoom_text 1.1 >"$data/preferences.json"
record 50 60 7 8 >"$data/.window-state.json"
dd if=/dev/zero of="$XDG_CONFIG_HOME/filler" bs=4096 2>/dev/null || true
start_program
press ctrl+equal
xdotool windowmove --sync "$window" 300 200
toggle_open_at_login
quit_program_and_helpers
expect_text "$data/preferences.json" "$(zoom_text 1.1)" "a full disk changed preferences.json"
expect_text "$data/.window-state.json" "$(record 50 60 7 8)" "a full disk changed .window-state.json"
[[ "$(LC_ALL=C ls -A "$data" | tr '\n' ' ')" == ".window-state.json preferences.json " ]] ||
  fail "files were left beside the data files: $(ls -A "$data")"
[[ -z "$(ls -A "$XDG_CONFIG_HOME/autostart")" ]] ||
  fail "Open at Login left a file on a full disk: $(ls -A "$XDG_CONFIG_HOME/autostart")"
umount "$XDG_CONFIG_HOME"

echo "data_folder_e2e: passed"
