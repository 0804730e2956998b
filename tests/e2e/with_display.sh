#!/usr/bin/env bash
# Runs a command on a fresh Xvfb display (1920x1200, 24-bit) inside its own D-Bus
# session, with a temporary HOME and XDG folders, and removes everything after.
#   with_display.sh [--a11y] [--home DIR] -- command...
# --a11y leaves the accessibility bridge on (tests that read the page through
# the accessibility tree); otherwise NO_AT_BRIDGE=1. --home reuses DIR as HOME.
set -euo pipefail

a11y=0
home=""
while (($#)); do
  case "$1" in
    --a11y) a11y=1; shift ;;
    --home) home="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done

work=$(mktemp -d -t orvel-display.XXXXXX)
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number and writes it once the server is ready.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"

if [[ -z "$home" ]]; then home="$work/home"; fi
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
export GDK_BACKEND=x11
if ((a11y)); then unset NO_AT_BRIDGE; else export NO_AT_BRIDGE=1; fi

# Last: the private /tmp leaves the X server, started above, where it is.
"$(dirname "$0")/private_tmp.sh" dbus-run-session -- "$@"
