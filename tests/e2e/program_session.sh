# Starting and quitting the real program from an end-to-end script, sourced by
# scripts that run inside with_display.sh. The script sets `program` (the
# executable) first; `pid` and `window` name the running program.
pid=""
window=""

fail() {
  echo "$(basename "$0" .sh): $*" >&2
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; fi
  exit 1
}

# Waits up to 15 s for a shell condition.
wait_for() {
  for _ in $(seq 1 150); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Starts the program and focuses its main window, after `settle` seconds (the
# first argument, 0 when absent) in which the window may still be placed.
start_program() {
  local settle=${1:-0}
  "$program" >>"$HOME/program.log" 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Orvel Doctor" | head -1) ||
    fail "the main window did not appear"
  sleep "$settle"
  xdotool windowfocus --sync "$window"
}

# Ctrl+Q: the application's exit; the program must end with status 0.
quit_program() {
  xdotool key --clearmodifiers ctrl+q
  wait_for "! kill -0 $pid 2>/dev/null" || fail "Quit did not end the program"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [[ $status -eq 0 ]] || fail "the program ended with status $status"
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

press() {
  xdotool key --clearmodifiers "$@"
}
