#!/usr/bin/env bash
# Installs the game from a build tree of its own into a prefix whose path holds a space, checks
# what a desktop and a packager read of it, plays it through the bin/ link on the X server of
# xvfb-run, installs again over a best score and uninstalls.
#   install_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
id=org.plaquor.plaquor
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT
prefix="$work/pre fix"
app_dir=$prefix/lib/plaquor
# The game and the uninstall look at these only; nothing of the real home is touched.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"

cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DPLAQUOR_TESTS=OFF \
  >"$work/log" 2>&1 || { cat "$work/log"; fail "configure"; }
cmake --build "$work/build" -j 4 --target plaquor >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "build"; }
cmake --install "$work/build" --prefix "$prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "install"; }

echo "== layout"
expected="bin/plaquor
lib/plaquor/install_manifest.txt
lib/plaquor/plaquor
lib/plaquor/puzzle.bmp
share/applications/$id.desktop"
for size in 16 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x$size/apps/$id.png"
done
expected+="
share/man/man6/plaquor.6
share/metainfo/$id.metainfo.xml"
installed=$(cd "$prefix" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort)
# The desktop's cache of picture types is refreshed beside the entry, and is no file of the game's.
[ "$installed" = "$(LC_ALL=C sort <<<"$expected"$'\n'share/applications/mimeinfo.cache)" ] ||
  fail "installed files:"$'\n'"$installed"
[ "$(readlink "$prefix/bin/plaquor")" = ../lib/plaquor/plaquor ] ||
  fail "bin/plaquor is no relative link to ../lib/plaquor/plaquor"
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x$size" ] || fail "$icon: $(identify "$icon")"
done

echo "== desktop entry"
entry=$prefix/share/applications/$id.desktop
quiet desktop-file-validate "$entry"
grep -qFx "Exec=\"$prefix/bin/plaquor\" %f" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
mime_types=$(sed -n 's/^MimeType=//p' "$entry")
for type in image/bmp image/png image/jpeg image/gif; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "no $type in MimeType=$mime_types"
done
grep -qF 'image/jpeg=org.plaquor.plaquor.desktop' "$prefix/share/applications/mimeinfo.cache" ||
  fail "the desktop database lists no photos for the game: $(cat "$prefix/share/applications/mimeinfo.cache")"
# A desktop that reads the prefix offers the game for photos.
offered=$(XDG_DATA_DIRS="$prefix/share:/usr/share" gio mime image/jpeg) || fail "gio mime: $offered"
grep -qF "$id.desktop" <<<"$offered" || fail "gio mime image/jpeg does not offer the game: $offered"
for line in Name=Plaquor "Icon=$id" Terminal=false "Categories=Game;LogicGame;" StartupWMClass=plaquor; do
  grep -qFx "$line" "$entry" || fail "no $line in the desktop entry"
done

echo "== AppStream metadata"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
! grep -qE '^ *[EW]:' <<<"$out" || fail "appstreamcli: $out"
for line in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "<mediatype>image/jpeg</mediatype>"; do
  grep -qF "$line" "$metainfo" || fail "no $line in the metadata"
done

echo "== manual page"
page=$prefix/share/man/man6/plaquor.6
quiet groff -man -ww -z "$page"
quiet groff -man -Tutf8 -ww -z "$page"
shown=$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man -l exited with $?"
# The page names this install's folder and its uninstall, and the keys as the game takes them.
words=$(tr -s '[:space:]' ' ' <<<"$shown")
for text in 'PLAQUOR(6)' hscore.txt "for this install it is $app_dir." 'so does make uninstall.' \
  'Tab, Shift+Tab move the focus between the buttons.' 'Space presses the button that has the focus.' \
  'Left moves the piece to the right of the gap, Right the piece to its left, Up the piece below it and Down the piece above it.' \
  '“This board can be won in N moves.”'; do
  grep -qF "$text" <<<"$words" || fail "man -l shows no $text: $shown"
done
! grep -qF 'apt remove' <<<"$words" || fail "the page of a make install names apt remove: $shown"

echo "== the installed game, started through bin/"
start_game "$prefix/bin/plaquor"
[ -f "$app_dir/hscore.txt" ] || fail "no hscore.txt in lib/plaquor"
for stray in "$prefix/bin/hscore.txt" "$work/elsewhere/hscore.txt"; do
  [ ! -e "$stray" ] || fail "the game made $stray"
done
[ "$(xprop -id "$window" WM_CLASS)" = 'WM_CLASS(STRING) = "plaquor", "plaquor"' ] ||
  fail "$(xprop -id "$window" WM_CLASS)"
icons=$(xprop -id "$window" _NET_WM_ICON)
grep -qF 'Icon (16 x 16)' <<<"$icons" || fail "no 16 x 16 _NET_WM_ICON"
quit_game

echo "== Open With: the entry started on a photo"
# Red all over, so that every piece of the puzzle picture made from it is red.
convert -size 320x200 xc:'#ff0000' "$work/holiday.jpg"
(cd "$work/elsewhere" && exec env QT_QPA_PLATFORM=xcb gio launch "$entry" "$work/holiday.jpg")
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Plaquor$' | head -n 1) || fail "no Plaquor window"
[ -f "$XDG_DATA_HOME/plaquor/pictures/holiday.bmp" ] || fail "no puzzle picture made of the photo"
sleep 0.5
shot=$work/shot.png
import -window "$window" "$shot"
red=0
for column in 0 1 2; do
  for row in 0 1 2; do
    pixel=$(convert "$shot" -format "%[hex:p{$((80 * column + 40)),$((80 * row + 40))}]" info:)
    # Red within what JPEG keeps of it.
    [ $((16#${pixel:0:2})) -lt 240 ] || [ $((16#${pixel:2:2})) -gt 15 ] ||
      [ $((16#${pixel:4:2})) -gt 15 ] || red=$((red + 1))
  done
done
[ "$red" -eq 8 ] || fail "$red of the board's cells show the photo, not 8"
xdotool mousemove --window "$window" 304 227 click 1
for _ in $(seq 100); do
  xdotool search --name '^Plaquor$' >/dev/null || break
  sleep 0.1
done
! xdotool search --name '^Plaquor$' >/dev/null || fail "Quit did not end the game"

echo "== installing again keeps the best"
printf '\007\000\000\000tail\377\n' >"$app_dir/hscore.txt"
cp "$app_dir/hscore.txt" "$work/best"
cmake --install "$work/build" --prefix "$prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "second install"; }
cmp "$app_dir/hscore.txt" "$work/best" || fail "the second install changed hscore.txt"

echo "== staged for a package under DESTDIR"
DESTDIR="$work/stage" cmake --install "$work/build" --prefix /opt/plaquor >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "staged install"; }
staged=$work/stage/opt/plaquor
[ ! -e "$staged/share/applications/mimeinfo.cache" ] || fail "a staged install wrote the desktop database"
# Nor the database of the prefix it is staged for, which on a package's build machine is the
# machine's own.
mkdir -p "$work/machine/share/applications"
DESTDIR="$work/stage2" cmake --install "$work/build" --prefix "$work/machine" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "staged install for a prefix that exists"; }
[ -z "$(ls -A "$work/machine/share/applications")" ] ||
  fail "a staged install refreshed its prefix's desktop database: $(ls "$work/machine/share/applications")"
grep -qFx "Exec=/opt/plaquor/bin/plaquor %f" "$staged/share/applications/$id.desktop" ||
  fail "staged Exec: $(grep ^Exec= "$staged/share/applications/$id.desktop")"
[ "$(grep -v '^#' "$staged/lib/plaquor/install_manifest.txt" | grep -v '/$' | LC_ALL=C sort)" = \
  "$(LC_ALL=C sort <<<"$expected")" ] || fail "staged list: $(cat "$staged/lib/plaquor/install_manifest.txt")"

echo "== uninstall, without the build tree"
rm -rf "$work/build"
mkdir -p "$XDG_DATA_HOME/plaquor/pictures" "$HOME/.local/state/plaquor"
printf '\011\000\000\000' >"$HOME/.local/state/plaquor/hscore.txt"
out=$(make -s -C "$source_dir" uninstall PREFIX="$prefix" 2>&1) || fail "make uninstall: $out"
grep -qF "$app_dir/hscore.txt" <<<"$out" || fail "uninstall does not say where hscore.txt stays: $out"
grep -qF "Kept your best score: $HOME/.local/state/plaquor/hscore.txt" <<<"$out" ||
  fail "uninstall does not say where the player's own best stays: $out"
grep -qF "$XDG_DATA_HOME/plaquor/pictures" <<<"$out" ||
  fail "uninstall does not say where the pictures stay: $out"
left=$(cd "$prefix" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
[ "$left" = $'lib\nlib/plaquor\nlib/plaquor/hscore.txt' ] || fail "left after uninstall:"$'\n'"$left"
cmp "$app_dir/hscore.txt" "$work/best" || fail "uninstall changed hscore.txt"
[ "$(od -An -tx1 "$HOME/.local/state/plaquor/hscore.txt")" = ' 09 00 00 00' ] ||
  fail "uninstall changed the player's own hscore.txt"
echo "installed, played, upgraded and uninstalled"
