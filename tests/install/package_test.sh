#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree, runs lintian on it, checks its fields,
# its files and its version against the tree's, then extracts it into a temporary root and has
# an unprivileged player start the extracted /usr/games/plaquor on the X server of xvfb-run,
# win a game and find the best in their own file. Then root_package.sh installs it with dpkg
# at /usr in a mount namespace of its own, where root plays it and dpkg --purge removes it.
# Nothing is installed into the machine's /usr.
#   package_test.sh SOURCE_DIR PLAY_INSTALLED
set -euo pipefail

source_dir=$1
play_installed=$2
id=org.plaquor.plaquor
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT

echo "== build"
# debian/ as it is, and what dpkg-buildpackage would write beside the tree it builds.
tree() {
  find "$source_dir/debian" -printf '%p %s %T@\n'
  find "$source_dir/.." -maxdepth 1 -name 'plaquor*_*'
}
before=$(tree)
bash "$source_dir/scripts/build-deb.sh" "$work/out" >"$work/log" 2>&1 || { cat "$work/log"; fail "build"; }
[ "$(tree)" = "$before" ] || fail "the build wrote into debian/ or beside the tree:"$'\n'"$(diff <(echo "$before") <(tree))"
version=$(sed -nE 's/^project\(Plaquor VERSION ([^ ]+) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project(... VERSION) in CMakeLists.txt"
arch=$(dpkg --print-architecture)
deb=$work/out/plaquor_${version}_$arch.deb
built=$(cd "$work/out" && ls | LC_ALL=C sort)
[ "$built" = "plaquor_${version}_$arch.buildinfo
plaquor_${version}_$arch.changes
plaquor_${version}_$arch.deb" ] || fail "the build left:"$'\n'"$built"

echo "== lintian"
out=$(lintian "$deb" 2>&1) || fail "lintian exited with $?: $out"
! grep -E '^[EW]: ' <<<"$out" || fail "lintian: $out"

echo "== fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = plaquor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends)"
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, /\n/g')
for package in fonts-dejavu-extra libqt6widgets6 libqt6gui6 libc6; do
  grep -qFx "$package" <<<"$depends" || fail "Depends names no $package: $(field Depends)"
done
field Description | grep -q 'sliding picture puzzle' || fail "Description: $(field Description)"
changelog=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[ "$changelog" = "$version" ] || fail "debian/changelog holds $changelog, not $version"

echo "== files"
expected="usr/games/plaquor
usr/lib/games/plaquor/plaquor
usr/lib/games/plaquor/puzzle.bmp
usr/share/applications/$id.desktop
usr/share/doc/plaquor/changelog.gz
usr/share/doc/plaquor/copyright"
for size in 16 24 32 48 64 128 256; do
  expected+=$'\n'"usr/share/icons/hicolor/${size}x$size/apps/$id.png"
done
expected+="
usr/share/man/man6/plaquor.6.gz
usr/share/metainfo/$id.metainfo.xml"
root=$work/root
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort)
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "the package holds:"$'\n'"$files"
[ "$(readlink "$root/usr/games/plaquor")" = ../lib/games/plaquor/plaquor ] ||
  fail "/usr/games/plaquor is no relative link to ../lib/games/plaquor/plaquor"
cmp "$root/usr/lib/games/plaquor/puzzle.bmp" "$source_dir/assets/puzzle.bmp" ||
  fail "puzzle.bmp is not the tree's"
cmp "$root/usr/share/doc/plaquor/copyright" "$source_dir/debian/copyright" ||
  fail "the copyright is not debian/copyright"
zcat "$root/usr/share/man/man6/plaquor.6.gz" | cmp - "$source_dir/assets/desktop/plaquor.6" ||
  fail "the manual page is not assets/desktop/plaquor.6"
grep -qFx "Exec=/usr/games/plaquor %f" "$root/usr/share/applications/$id.desktop" ||
  fail "Exec: $(grep ^Exec= "$root/usr/share/applications/$id.desktop")"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream release is not $version"
said=$(env -i PATH=/usr/bin:/bin "$root/usr/games/plaquor" --version) || fail "--version failed"
[ "$said" = "plaquor $version" ] || fail "--version says $said, not plaquor $version"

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
  bash "$(dirname "$0")/root_package.sh" "$deb" "$work" "$play_installed" "$source_dir/assets/puzzle.bmp"
echo "built, checked, extracted, played and won as nobody, installed, played by root and purged"
