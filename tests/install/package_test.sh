#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree into OUT, runs lintian on it, and checks its
# fields, its files and its version against the tree's. package_play_test.sh then plays what it
# built.
#   package_test.sh SOURCE_DIR OUT
set -euo pipefail

source_dir=$1
out_dir=$2
id=org.plaquor.plaquor
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT
rm -rf "$out_dir"

echo "== build"
# debian/ as it is, and what dpkg-buildpackage would write beside the tree it builds.
tree() {
  find "$source_dir/debian" -printf '%p %s %T@\n'
  find "$source_dir/.." -maxdepth 1 -name 'plaquor*_*'
}
before=$(tree)
# Built outside the tree, which the build copies, then kept for package_play_test.sh.
bash "$source_dir/scripts/build-deb.sh" "$work/out" >"$work/log" 2>&1 || { cat "$work/log"; fail "build"; }
mkdir -p "$(dirname "$out_dir")"
mv "$work/out" "$out_dir"
[ "$(tree)" = "$before" ] || fail "the build wrote into debian/ or beside the tree:"$'\n'"$(diff <(echo "$before") <(tree))"
version=$(sed -nE 's/^project\(Plaquor VERSION ([^ ]+) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project(... VERSION) in CMakeLists.txt"
arch=$(dpkg --print-architecture)
deb=$out_dir/plaquor_${version}_$arch.deb
built=$(cd "$out_dir" && ls | LC_ALL=C sort)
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
# Read whole first: grep -q would end the pipe early, and pipefail then takes dpkg-deb's SIGPIPE.
description=$(field Description)
grep -qF 'sliding picture puzzle' <<<"$description" || fail "Description: $description"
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
# The package's manual page names the package's own folder and removal, and no make command.
page=$root/usr/share/man/man6/plaquor.6.gz
quiet sh -c 'zcat "$1" | groff -man -ww -z' _ "$page"
words=$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | tr -s '[:space:]' ' ') ||
  fail "man -l exited with $?"
for text in 'for this install it is /usr/lib/games/plaquor.' 'so does apt remove plaquor.' \
  'apt remove plaquor keeps them too.'; do
  grep -qF "$text" <<<"$words" || fail "the manual page says no $text: $words"
done
! grep -qE 'make |\.local/lib' <<<"$words" || fail "the manual page names a make command or ~/.local/lib: $words"
grep -qFx "Exec=/usr/games/plaquor %f" "$root/usr/share/applications/$id.desktop" ||
  fail "Exec: $(grep ^Exec= "$root/usr/share/applications/$id.desktop")"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream release is not $version"
said=$(env -i PATH=/usr/bin:/bin "$root/usr/games/plaquor" --version) || fail "--version failed"
[ "$said" = "plaquor $version" ] || fail "--version says $said, not plaquor $version"

echo "built and checked: $deb"
