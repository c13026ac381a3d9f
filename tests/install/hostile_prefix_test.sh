#!/usr/bin/env bash
# `make install` and `make uninstall` against prefixes and manifests made to lead them astray:
# characters that a shell or make would read as text, and links planted in an installed prefix
# with manifest entries through them. Each row checks that nothing outside the prefix changed.
#   hostile_prefix_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$work/pre" "$work/outside/apps" "$work/outside/empty"
echo "a file of the player's" >"$work/outside/victim"
echo "another" >"$work/outside/apps/extra"

build=$work/build
make_in_tree() { make -s -C "$source_dir" BUILD="$build" "$@"; }
# The file that a command in a prefix makes, and every folder it could run in: the source tree
# with its build folders, this work folder with the build tree, the prefixes and the home, and
# the temporary folder.
mark=plaquor-ran-$$
ran_anywhere() {
  [ -n "$(find "$source_dir" "$work" -name "$mark")$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name "$mark")" ]
}
# Every path under the work folder but the build tree and the one given, with its kind, mode,
# link target and content.
snapshot() {
  (cd "$work" && find . -path ./build -prune -o -path "./${1:-build}" -prune -o -printf '%p %y %m %l\n' -exec \
    sh -c '[ -f "$1" ] && ! [ -L "$1" ] && md5sum <"$1" || true' _ {} \; | LC_ALL=C sort)
}

echo "== PREFIX as data"
# name | the prefix's last part; made under $work/pre, whose own folder exists already
rows=(
  'dollar|dollar$HOME'
  'make reference|make$(HOME)'
  'make function|mk$(shell touch @MARK@)'
  'backquote|bt`touch @MARK@`x'
  'shell substitution|sh$(touch @MARK@)'
  'double quote|q"uote'
)
for row in "${rows[@]}"; do
  name=${row%%|*}
  part=${row#*|}
  part=${part//@MARK@/$mark}
  prefix=$work/pre/$part
  before=$(snapshot "pre/$part")
  out=$(make_in_tree install PREFIX="$prefix" 2>&1) || fail "$name: make install: $out"
  [ -x "$prefix/lib/plaquor/plaquor" ] && [ -L "$prefix/bin/plaquor" ] ||
    fail "$name: nothing installed in $prefix: $(ls -R "$work/pre")"
  [ "$(snapshot "pre/$part")" = "$before" ] || fail "$name: install changed outside $prefix"
  ! ran_anywhere || fail "$name: a command in PREFIX ran at install"
  out=$(make_in_tree uninstall PREFIX="$prefix" 2>&1) || fail "$name: make uninstall: $out"
  ! ran_anywhere || fail "$name: a command in PREFIX ran at uninstall"
  # The install made the prefix itself, so the uninstall removes it.
  [ ! -e "$prefix" ] || fail "$name: left after uninstall: $(find "$prefix")"
  [ "$(snapshot "pre/$part")" = "$before" ] || fail "$name: uninstall changed outside $prefix"
done

# A prefix that was there before the install stays, empty.
prefix=$work/pre/kept
mkdir "$prefix"
out=$(make_in_tree install PREFIX="$prefix" 2>&1) || fail "kept: make install: $out"
out=$(make_in_tree uninstall PREFIX="$prefix" 2>&1) || fail "kept: make uninstall: $out"
[ -d "$prefix" ] && [ -z "$(ls -A "$prefix")" ] || fail "kept: the prefix is not there, empty: $out"
rmdir "$prefix"

# DESTDIR is data as well, and uninstall takes it too.
stage=$work/pre/'stage$HOME`touch '$mark'`$(shell touch '$mark')'
before=$(snapshot "pre/stage*")
out=$(make_in_tree install DESTDIR="$stage" PREFIX=/opt/plaquor 2>&1) || fail "DESTDIR: make install: $out"
[ -x "$stage/opt/plaquor/lib/plaquor/plaquor" ] || fail "DESTDIR: nothing staged: $(ls -R "$work/pre")"
grep -qFx "Exec=/opt/plaquor/bin/plaquor %f" "$stage/opt/plaquor/share/applications/org.plaquor.plaquor.desktop" ||
  fail "DESTDIR: the staged desktop entry does not start /opt/plaquor/bin/plaquor"
out=$(make_in_tree uninstall DESTDIR="$stage" PREFIX=/opt/plaquor 2>&1) || fail "DESTDIR: make uninstall: $out"
[ ! -e "$stage/opt/plaquor" ] || fail "DESTDIR: left after uninstall: $(find "$stage")"
[ "$(snapshot "pre/stage*")" = "$before" ] || fail "DESTDIR: changed outside $stage"
! ran_anywhere || fail "DESTDIR: a command in DESTDIR ran"
rm -rf "$stage"

# Prefixes that the install cannot carry: both refuse them, for their reason, before writing
# anything. A newline cannot stand in the install's lists, the desktop entry is UTF-8, CMake
# takes a backslash for a separator, and mkdir -p would make "missing" outside the prefix.
# name | the prefix | what the refusal says
rows=(
  "newline|$work/pre/new"$'\n'"line|control character"
  "not UTF-8|$work/pre/latin"$'\xe9'"|not valid UTF-8"
  "backslash|$work/pre/back\\slash|backslash"
  "semicolon|$work/pre/semi;colon|or a \";\""
  "a .. folder|$work/pre/missing/../p|. or .. folder"
  "a . folder|$work/pre/./p|. or .. folder"
)
for row in "${rows[@]}"; do
  name=${row%%|*}
  rest=${row#*|}
  prefix=${rest%|*}
  said=${rest##*|}
  before=$(snapshot)
  for target in install uninstall; do
    status=0
    out=$(make_in_tree "$target" PREFIX="$prefix" 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "$name: make $target succeeded: $out"
    # CMake wraps its messages' lines.
    words=$(tr -s '[:space:]' ' ' <<<"$out")
    grep -qF "$said" <<<"$words" || fail "$name: make $target said: $out"
    [ "$(snapshot)" = "$before" ] || fail "$name: make $target wrote: $(ls -R "$work/pre")"
  done
done

# A relative prefix would land wherever the install happens to run, here a folder of its own.
mkdir "$work/cwd"
for target in install uninstall; do
  status=0
  if [ "$target" = install ]; then
    out=$(cd "$work/cwd" && cmake --install "$build" --prefix relative 2>&1) || status=$?
  else
    out=$(cd "$work/cwd" && make -s -C "$source_dir" uninstall PREFIX=relative 2>&1) || status=$?
  fi
  [ "$status" -ne 0 ] || fail "relative prefix: $target succeeded: $out"
  grep -qF "absolute" <<<"$out" || fail "relative prefix: $target said: $out"
  [ -z "$(ls -A "$work/cwd")" ] || fail "relative prefix: $target wrote: $(ls -R "$work/cwd")"
done

echo "== links planted in an installed prefix"
prefix=$work/prefix
manifest=$prefix/lib/plaquor/install_manifest.txt
# name | what is planted after the install | the entry that the refusal names
rows=(
  'a folder of the install moved outside, behind a link|mv "$prefix/share/applications/"* "$work/outside/apps/" && rmdir "$prefix/share/applications" && ln -s "$work/outside/apps" "$prefix/share/applications" && echo share/applications/extra >>"$manifest"|share/applications/extra'
  'the same, the installed entry|mv "$prefix/share/applications/"* "$work/outside/apps/" && rmdir "$prefix/share/applications" && ln -s "$work/outside/apps" "$prefix/share/applications"|share/applications/org.plaquor.plaquor.desktop'
  'the folder of the list behind a link|mv "$prefix/lib/plaquor" "$work/outside/app" && ln -s "$work/outside/app" "$prefix/lib/plaquor"|lib/plaquor'
  'an entry through a planted link|ln -s "$work/outside" "$prefix/share/out" && echo share/out/victim >>"$manifest"|share/out/victim'
  'a folder entry that is a link|ln -s "$work/outside/empty" "$prefix/share/gone" && echo share/gone/ >>"$manifest"|share/gone/'
  'a link back into the prefix|ln -s ../lib "$prefix/share/back" && echo share/back/plaquor/puzzle.bmp >>"$manifest"|share/back/plaquor/puzzle.bmp'
  'an absolute entry|echo "$work/outside/victim" >>"$manifest"|'"$work/outside/victim"
  'an entry that climbs out|echo ../outside/victim >>"$manifest"|../outside/victim'
  'an entry that climbs out midway|echo share/../../outside/victim >>"$manifest"|share/../../outside/victim'
)
for row in "${rows[@]}"; do
  name=${row%%|*}
  rest=${row#*|}
  plant=${rest%|*}
  entry=${rest##*|}
  rm -rf "$prefix" "$work/outside/app"
  cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "$name: install"; }
  eval "$plant"
  before=$(snapshot)
  status=0
  out=$(make_in_tree uninstall PREFIX="$prefix" 2>&1) || status=$?
  [ "$status" -ne 0 ] || fail "$name: make uninstall succeeded: $out"
  grep -qF "$entry" <<<"$out" || fail "$name: the refusal does not name $entry: $out"
  ! grep -q '^Removed' <<<"$out" || fail "$name: removed something: $out"
  [ "$(snapshot)" = "$before" ] || fail "$name: make uninstall changed files"
  # The script itself stops at the first refusal with status 1.
  status=0
  PREFIX=$prefix bash "$source_dir/scripts/uninstall.sh" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$name: uninstall.sh ended with status $status, not 1"
  [ "$(snapshot)" = "$before" ] || fail "$name: uninstall.sh changed files"
done
echo "== lists that the install never writes"
# name | what is done to the list after the install | what the refusal says
rows=(
  'the prefix as a file|echo . >>"$manifest"|names .,'
  'a folder as a file|echo lib >>"$manifest"|names lib, which is a folder'
  'an empty folder in a path|echo share//man >>"$manifest"|names share//man'
  'CR line ends|sed -i "s/\$/\r/" "$manifest"|control character'
  'nothing of it there|printf "%s\n" lib/plaquor/install_manifest.txt gone/file other/ >"$manifest"|none of the files'
)
for row in "${rows[@]}"; do
  name=${row%%|*}
  rest=${row#*|}
  change=${rest%|*}
  said=${rest##*|}
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "$name: install"; }
  eval "$change"
  before=$(snapshot)
  status=0
  out=$(make_in_tree uninstall PREFIX="$prefix" 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "$name: make uninstall ended with status $status, not make's 2: $out"
  grep -qF "$said" <<<"$out" && grep -qF 'removing nothing' <<<"$out" ||
    fail "$name: make uninstall said: $out"
  [ "$(snapshot)" = "$before" ] || fail "$name: make uninstall changed files"
done
echo "every hostile prefix and manifest left the rest alone"
