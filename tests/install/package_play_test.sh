#!/usr/bin/env bash
# Extracts the package that package_test.sh built into a temporary root and has an
# unprivileged player, nobody, start the extracted /usr/games/plaquor on the X server of
# xvfb-run, win a game and find the best in their own file. Then root_package.sh installs it
# with dpkg at /usr in a mount namespace of its own, where root plays it and dpkg --purge
# removes it. Nothing is installed into the machine's /usr. Becoming nobody and mounting need
# root: run otherwise, it says so and is skipped.
#   package_play_test.sh SOURCE_DIR PLAY_INSTALLED OUT
set -euo pipefail

source_dir=$1
play_installed=$2
out_dir=$3
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the package played by the user nobody and by root at /usr: switching users and mounting need root"
  exit 77
fi
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT
debs=("$out_dir"/plaquor_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $out_dir"
root=$work/root
dpkg-deb -x "${debs[0]}" "$root"

echo "== the extracted game, played by nobody"
player=$work/player
mkdir -p "$player" "$work/runtime"
chmod 755 "$work"
chmod 700 "$work/runtime"
chown nobody:nogroup "$player" "$work/runtime"
# The X server's cookie, readable by the player.
xauth -f "$XAUTHORITY" extract "$player/.Xauthority" "$DISPLAY"
chown nobody:nogroup "$player/.Xauthority"
start_game setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$player" DISPLAY="$DISPLAY" XAUTHORITY="$player/.Xauthority" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$root/usr/games/plaquor"
QT_QPA_PLATFORM=xcb PLAQUOR_WINDOW=$window PLAQUOR_PICTURE=$source_dir/assets/puzzle.bmp PLAQUOR_MOVES=$work/moves \
  "$play_installed" >"$work/log" 2>&1 || { cat "$work/log"; fail "play_installed"; }
moves=$(cat "$work/moves")
best=$player/.local/state/plaquor/hscore.txt
[ -f "$best" ] || fail "no best in $best"
[ "$(stat -c %U "$best")" = nobody ] || fail "$best belongs to $(stat -c %U "$best")"
[ "$(od -An -t d4 --endian=little -N 4 "$best" | tr -d ' ')" = "$moves" ] ||
  fail "$best holds $(od -An -t x1 "$best"), not the $moves moves of the won game"
[ ! -e "$root/usr/lib/games/plaquor/hscore.txt" ] || fail "the game wrote beside the program"
quit_game

echo "== the package installed by dpkg, played by root, purged"
unshare --mount --propagation private \
  bash "$(dirname "$0")/root_package.sh" "${debs[0]}" "$work" "$play_installed" "$source_dir/assets/puzzle.bmp"
echo "extracted, played and won as nobody, installed, played by root and purged"
