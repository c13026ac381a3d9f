#!/usr/bin/env bash
# Runs a Windows program under Wine on an X server of its own with the openbox window manager,
# as on a desktop: Wine waits for a manager's answer when a window is shown or hidden.
#   with_openbox.sh PROGRAM.exe [ARG...]
set -euo pipefail
exec xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  # The manager owns the screen once it has set its check window on the root.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  /usr/lib/wine/wine64 "$@"' with_openbox "$@"
