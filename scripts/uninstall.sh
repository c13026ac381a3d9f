#!/usr/bin/env bash
# Removes what `make install` wrote under a prefix (default ~/.local), by the list that the
# install keeps beside the program, so that any checkout can do it, a fresh clone included.
# The player's best (hscore.txt, beside the program or in the player's state folder) and
# picture folder stay, and it says where.
#   PREFIX=/path [DESTDIR=/stage] uninstall.sh
# Both come from the environment, so that no character of theirs is read as shell text.
set -euo pipefail

prefix=${PREFIX:-$HOME/.local}
root=${DESTDIR-}$prefix
refuse() {
  echo "uninstall: $*; removing nothing" >&2
  exit 1
}
# The same paths that the install refuses.
case $prefix in
/*) ;;
*) refuse "the prefix $prefix is not an absolute path" ;;
esac
if [[ $root == *[[:cntrl:]\;]* ]]; then
  refuse "the path $(printf %q "$root") holds a control character (a newline, say) or a \";\""
fi
if [[ $root == *\\* ]]; then
  refuse "the path $root holds a backslash, which the install does not take"
fi
if ! printf '%s' "$root" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
  refuse "the path $(printf %q "$root") is not valid UTF-8, which the install does not take"
fi
if [[ /$root/ == */./* || /$root/ == */../* ]]; then
  refuse "the path $root holds a . or .. folder, which the install does not take"
fi

app_dir=$root/lib/plaquor
manifest=$app_dir/install_manifest.txt
if [ ! -f "$manifest" ]; then
  echo "uninstall: no Plaquor install under $prefix ($manifest is missing)" >&2
  exit 1
fi
real_root=$(realpath -e -- "$root")

# True when the folder (relative to the prefix, "" for the prefix itself) is the very folder
# of that name under the prefix once every link is resolved: a link anywhere on its way,
# leading out of the prefix or back into it, is not.
is_own_folder() {
  [ "$(realpath -m -- "$root/$1")" = "$real_root${1:+/$1}" ]
}
is_own_folder lib/plaquor || refuse "$app_dir, which holds the list, is a link or lies through one"

files=()
folders=()
refused=0
while IFS= read -r entry; do
  case "$entry" in
  '' | '#'*) continue ;;
  /* | ../* | */../* | *'/..' | ..)
    refuse "$manifest names $entry, outside $prefix"
    ;;
  ./) ;; # the prefix itself, which the install made
  *[[:cntrl:]]*)
    refuse "$manifest names $(printf %q "$entry"), which holds a control character (a line" \
      "that ends in CR, say); the install writes none"
    ;;
  . | ./* | */./* | */. | *//*)
    refuse "$manifest names $entry, which is no path the install writes (a . folder or an empty one)"
    ;;
  esac
  # A name without the closing / is a file: a folder there would be removed with all it holds.
  if [[ $entry != */ ]] && [ -d "$root/$entry" ] && [ ! -L "$root/$entry" ]; then
    refuse "$manifest names $entry, which is a folder, without the closing / of a folder entry"
  fi
  # A file is removed by its own name, never followed; its folder must be the prefix's own.
  # A folder must be the prefix's own itself.
  case "$entry" in
  ./) checked= ;;
  */) checked=${entry%/} ;;
  */*) checked=${entry%/*} ;;
  *) checked= ;;
  esac
  if ! is_own_folder "$checked"; then
    echo "uninstall: $manifest names $entry, and $root/$checked is a link or lies through one," \
      "so the entry may lead outside $prefix" >&2
    refused=1
  fi
  case "$entry" in
  */) folders+=("$entry") ;;
  *) files+=("$entry") ;;
  esac
done <"$manifest"
[ "$refused" -eq 0 ] || refuse "refused the entries above"

found=0
for file in "${files[@]}"; do
  [ "$root/$file" = "$manifest" ] && continue
  if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
    found=1
  fi
done
[ "$found" -eq 1 ] || refuse "none of the files that $manifest names is under $prefix"

for file in "${files[@]}"; do
  if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
    rm -f -- "$root/$file"
    echo "Removed: $root/$file"
  fi
done
# The desktop's cache of picture types goes with the last entry of its folder, and otherwise
# is refreshed without the game's; a staged install never made one.
apps=$root/share/applications
if [ -z "${DESTDIR-}" ] && [ -f "$apps/mimeinfo.cache" ] && is_own_folder share/applications; then
  if [ -z "$(find "$apps" -name '*.desktop' -print -quit)" ]; then
    rm -f -- "$apps/mimeinfo.cache"
    echo "Removed: $apps/mimeinfo.cache"
  elif command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$apps"
  fi
fi
# A folder sorts after the folders it holds, so reversed they are emptied inside out; one that
# still holds something not installed (hscore.txt, say) stays.
if [ ${#folders[@]} -gt 0 ]; then
  printf '%s\n' "${folders[@]}" | sort -r | while IFS= read -r folder; do
    if rmdir -- "$root/${folder#./}" 2>/dev/null; then
      echo "Removed: $root/${folder#./}"
    fi
  done
fi

if [ -e "$app_dir/hscore.txt" ]; then
  echo "Kept your best score: $app_dir/hscore.txt"
fi
# The game's own rule for the player's state folder: XDG_STATE_HOME when it is absolute.
state=${XDG_STATE_HOME:-}
[ "${state#/}" != "$state" ] || state=$HOME/.local/state
if [ -e "$state/plaquor/hscore.txt" ] || [ -L "$state/plaquor/hscore.txt" ]; then
  echo "Kept your best score: $state/plaquor/hscore.txt"
fi
pictures=${XDG_DATA_HOME:-$HOME/.local/share}/plaquor/pictures
if [ -d "$pictures" ]; then
  echo "Kept your pictures: $pictures"
fi
