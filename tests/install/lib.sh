# Shared by the tests that install the game and play the installed copy on the X server of
# xvfb-run. Sourced by a test that has set work, its temporary folder; the test's EXIT trap
# is cleanup.

game=
window=
cleanup() {
  [ -z "$game" ] || kill "$game" 2>/dev/null || true
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs a command that must succeed and print nothing, on either stream.
quiet() {
  local out
  out=$("$@" 2>&1) || fail "$* exited with $?: $out"
  [ -z "$out" ] || fail "$* printed: $out"
}

# Starts the game command on the X server from a folder of no interest to it, and waits for its
# window, which it sets as window; game is its process. The window is taken once it is mapped: Qt
# names it before it sets its icon, and maps it after, so a window found by its name alone may
# not carry its icon yet.
start_game() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && exec env QT_QPA_PLATFORM=xcb "$@") &
  game=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Plaquor$' | head -n 1) || fail "no Plaquor window"
  ! xdotool search --name 'FATAL ERROR' >/dev/null || fail "a FATAL ERROR box opened"
}

# Presses Quit and waits for the game to end, with status 0.
quit_game() {
  # Quit's centre in the window: Left 3960, Top 3165, 1215 x 495 twips at 15 twips a pixel.
  xdotool mousemove --window "$window" 304 227 click 1
  for _ in $(seq 100); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$game" 2>/dev/null && fail "Quit did not end the game"
  local status=0
  wait "$game" || status=$?
  game=
  [ "$status" -eq 0 ] || fail "the game ended with status $status"
}
