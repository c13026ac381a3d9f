#!/usr/bin/env bash
# Runs a command as the one client of a headless Weston of its own, on a socket in a runtime
# folder of its own.
#   with_weston.sh COMMAND [ARG...]
set -euo pipefail

runtime=$(mktemp -d)
weston=
cleanup() {
  [ -z "$weston" ] || kill "$weston" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=wayland-plaquor --idle-time=0 \
  --log="$runtime/weston.log" &
weston=$!
for _ in $(seq 100); do
  [ -S "$runtime/wayland-plaquor" ] && break
  sleep 0.1
done
[ -S "$runtime/wayland-plaquor" ] || { cat "$runtime/weston.log" >&2; exit 1; }
WAYLAND_DISPLAY=wayland-plaquor QT_QPA_PLATFORM=wayland "$@"
