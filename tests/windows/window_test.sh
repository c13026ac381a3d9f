#!/usr/bin/env bash
# The Win32 layer under Wine: its graphics interface, then its window on a virtual X display,
# first with no window manager and then under openbox: found by its name, its client area, the board's pixels against the
# picture, presses on the board and the button, the tab stop of the board and the keys.
#   window_test.sh WINDOW_PROBE.EXE PICTURE.BMP
set -euo pipefail
if [ "${1-}" = --inner ]; then
  shift
  inner_only=1
fi
probe=$(realpath "$1")
picture=$(realpath "$2")
here=$(dirname "$(realpath "$0")")

inner() {
  set -euo pipefail
  trap 'echo "FAIL ($MANAGER): line $LINENO: $BASH_COMMAND" >&2' ERR
  fail() { echo "FAIL ($MANAGER): $*" >&2; cat "$WORK/out.txt" >&2; exit 1; }
  wine() { /usr/lib/wine/wine64 "$@"; }
  # Waits up to 30 s for a line of the probe's output.
  expect() {
    for _ in $(seq 300); do
      grep -qxF -- "$1" "$WORK/out.txt" && return 0
      sleep 0.1
    done
    fail "no line '$1'"
  }
  shot() { xwd -id "$win" -silent >"$WORK/shot.xwd"; }
  # xdotool refuses a key while the X server's focus follows the pointer, as it may once the
  # window manager has refused to resize the window: the window is given the focus again.
  press() {
    for _ in $(seq 10); do
      xdotool key --window "$win" "$1" 2>/dev/null && return 0
      xdotool windowfocus "$win" 2>/dev/null || true
      sleep 0.3
    done
    fail "xdotool could not press $1"
  }
  hash() { wine "$PROBE" --hash 'Z:'"${WORK//\//\\}"'\shot.xwd' "$@"; }
  : >"$WORK/out.txt"
  wine "$PROBE" 'Z:'"${WORK//\//\\}"'\puzzle.bmp' >"$WORK/out.txt" 2>&1 &
  pid=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Plaquor$' | head -1) ||
    fail "no window named Plaquor"
  expect painted
  sleep 0.5
  read -r width height < <(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
  [ "$width x $height" = "427 x 249" ] || fail "client area $width x $height"
  xprop -id "$win" WM_NORMAL_HINTS | grep -q "program specified minimum size: 427 by 249" ||
    fail "no minimum size"
  xprop -id "$win" WM_NORMAL_HINTS | grep -q "program specified maximum size: 427 by 249" ||
    fail "no maximum size"
  shot
  wine "$PROBE" --compare 'Z:'"${WORK//\//\\}"'\shot.xwd' 'Z:'"${WORK//\//\\}"'\puzzle.bmp' ||
    fail "the board's pixels are not the picture's"
  label_before=$(hash 264 1 160 38)
  outline_before=$(hash 240 0 9 249)
  xdotool mousemove --window "$win" 100 50 click 1 2>/dev/null
  expect "press 1 0 1500 750"
  xdotool mousemove --window "$win" 300 180 click 1 2>/dev/null
  expect click
  sleep 0.5
  shot
  [ "$(hash 264 1 160 38)" != "$label_before" ] || fail "the label did not change"
  # The button has the focus; the board's stop comes next, and shows in its outline.
  press Tab
  sleep 0.5
  shot
  [ "$(hash 240 0 9 249)" != "$outline_before" ] || fail "the board shows no focus"
  press Left
  expect "key left"
  press t
  expect "key t"
  press ctrl+shift+n
  # Down drops two files: one while a dialog is open, which the window refuses, then another.
  press Down
  expect "drop C:\\Bilder\\Sommer été 水.bmp"
  if grep -q "while-a-dialog" "$WORK/out.txt"; then fail "a drop reached the game under a dialog"; fi
  expect "key ctrl+shift+n"
  if grep -qx "key ctrl+n" "$WORK/out.txt"; then fail "Ctrl+Shift+N ran Ctrl+N"; fi
  if [ "$MANAGER" = openbox ]; then
    # The window manager is asked for a larger window; the window keeps its size.
    xdotool windowsize "$win" 600 400
    sleep 0.5
    read -r width height < <(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    [ "$width x $height" = "427 x 249" ] || fail "resized to $width x $height"
  fi
  # The window may be gone before xdotool has let go of the keys: the probe's word counts.
  xdotool key --window "$win" ctrl+q 2>/dev/null || true
  expect quit
  expect "status 0"
  wait "$pid" || fail "the probe failed"
  /usr/lib/wine/wineserver -w
  echo "ok ($MANAGER): Plaquor 427 x 249, board pixels match, presses, tab stop and keys"
}

if [ -n "${inner_only-}" ]; then
  inner
  exit
fi
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$picture" "$work/puzzle.bmp"
export PROBE=$probe WORK=$work
# The graphics interface's handles and refusals first, with no window.
mkdir "$work/gdi"
/usr/lib/wine/wine64 "$probe" --gdi 'Z:'"${work//\//\\}"'\puzzle.bmp' 'Z:'"${work//\//\\}"'\gdi'
# The next run starts a server of its own, on the X display.
/usr/lib/wine/wineserver -w
export MANAGER=none
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' \
  bash "$0" --inner "$@"
export MANAGER=openbox
bash "$here/../../bench/with_openbox.sh" bash "$0" --inner "$@"
