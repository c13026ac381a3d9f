#!/usr/bin/env bash
# Runs a Windows test program under Wine, in a Wine prefix of its own that goes with it, on an
# X server of its own with the openbox window manager, as on a desktop.
#   under_wine.sh PROGRAM.exe [ARG...]
set -euo pipefail
prefix=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  # The manager owns the screen once it has set its check window on the root.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  /usr/lib/wine/wine64 "$@"' under_wine "$@"
