#!/usr/bin/env bash
# Run by package_test.sh in a mount namespace of its own (unshare --mount): /usr and dpkg's
# database become overlays whose changes land in WORK, so that dpkg installs the package at its
# real place while the machine's own files stay as they are. Root then starts /usr/games/plaquor
# on the X server of xvfb-run and wins a game, which must write nothing under /usr; dpkg --purge
# must then leave nothing of the package behind.
#   root_package.sh DEB WORK PLAY_INSTALLED PICTURE
set -euo pipefail

deb=$1
work=$2
play_installed=$3
picture=$4
source "$(dirname "$0")/lib.sh"
# WORK is package_test.sh's, which removes it; only the game is this script's to end.
trap '[ -z "$game" ] || kill "$game" 2>/dev/null || true' EXIT

for dir in usr var/lib/dpkg; do
  layer=$work/overlay/${dir//\//-}
  mkdir -p "$layer/upper" "$layer/work"
  mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$layer/upper,workdir=$layer/work" "/$dir" ||
    fail "no overlay over /$dir"
done
# Triggers would refresh the machine's caches outside the overlays.
dpkg --log=/dev/null --no-triggers -i "$deb" >"$work/log" 2>&1 || { cat "$work/log"; fail "dpkg -i"; }
[ -x /usr/games/plaquor ] || fail "dpkg -i installed no /usr/games/plaquor"

home=$work/root-home
mkdir -p "$home" "$work/root-runtime"
chmod 700 "$work/root-runtime"
start_game env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" \
  XDG_RUNTIME_DIR="$work/root-runtime" QT_QPA_PLATFORM=xcb /usr/games/plaquor
QT_QPA_PLATFORM=xcb PLAQUOR_WINDOW=$window PLAQUOR_PICTURE=$picture PLAQUOR_MOVES=$work/root-moves \
  "$play_installed" >"$work/log" 2>&1 || { cat "$work/log"; fail "play_installed as root"; }
quit_game
moves=$(cat "$work/root-moves")
best=$home/.local/state/plaquor/hscore.txt
[ -f "$best" ] || fail "root's best is not in $best"
[ "$(od -An -t d4 --endian=little -N 4 "$best" | tr -d ' ')" = "$moves" ] ||
  fail "$best holds $(od -An -t x1 "$best"), not the $moves moves of root's won game"
[ ! -e /usr/lib/games/plaquor/hscore.txt ] || fail "the game started by root wrote beside the program"

dpkg --log=/dev/null --no-triggers --purge plaquor >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "dpkg --purge"; }
[ ! -e /usr/lib/games/plaquor ] || fail "dpkg --purge left: $(find /usr/lib/games/plaquor)"
# What is left in the overlay is what was written under /usr and not removed again.
left=$(cd "$work/overlay/usr/upper" && find . ! -type d -printf '%P\n')
[ -z "$left" ] || fail "after dpkg --purge, /usr still holds:"$'\n'"$left"
echo "installed by dpkg, played and won by root, purged clean"
