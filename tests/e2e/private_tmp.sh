#!/usr/bin/env bash
# Runs a command in a private mount namespace whose /tmp is a fresh tmpfs.
#   private_tmp.sh command...
# The single-instance socket lives directly in /tmp and is machine-wide: without
# this, a test's launch could hand off to a copy of the app that some other test
# or user runs on the same machine, or take over that copy's socket. Every
# directory of the machine's /tmp is bound back at its own path (build trees,
# temporary HOMEs and the X server's socket folder stay where they are); only
# top-level files, the sockets among them, are out of sight.
set -euo pipefail

if [[ "${ORVEL_PRIVATE_TMP:-}" != inside ]]; then
  export ORVEL_PRIVATE_TMP=inside
  if [[ $(id -u) -eq 0 ]]; then
    exec unshare --mount --propagation private -- "$0" "$@"
  fi
  exec unshare --map-root-user --mount --propagation private -- "$0" "$@"
fi
unset ORVEL_PRIVATE_TMP

hold=$(mktemp -d /dev/shm/orvel-tmp-hold.XXXXXX)
mount --bind /tmp "$hold"
mount -t tmpfs -o mode=1777 orvel-private-tmp /tmp
shopt -s dotglob nullglob
for entry in "$hold"/*; do
  [[ -d "$entry" && ! -L "$entry" ]] || continue
  name=${entry##*/}
  mkdir -p "/tmp/$name"
  if ! failure=$(mount --bind "$entry" "/tmp/$name" 2>&1); then
    # A folder that its owner removed in the meantime has nothing left to show.
    if [[ -d "$entry" ]]; then echo "$failure" >&2; exit 1; fi
    rmdir "/tmp/$name"
  fi
done
umount -l "$hold"
rmdir "$hold"

exec "$@"
