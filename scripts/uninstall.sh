#!/usr/bin/env bash
# Removes what `make install` wrote under a prefix (default ~/.local), by the list that the
# install keeps beside the program, so that any checkout can do it, a fresh clone included.
# The player's best (hscore.txt, beside the program or in the player's state folder) and
# picture folder stay, and it says where.
#   uninstall.sh [PREFIX]
set -euo pipefail

prefix=${1:-$HOME/.local}
app_dir=$prefix/lib/plaquor
manifest=$app_dir/install_manifest.txt
if [ ! -f "$manifest" ]; then
  echo "uninstall: no Plaquor install under $prefix ($manifest is missing)" >&2
  exit 1
fi

files=()
folders=()
while IFS= read -r entry; do
  case "$entry" in
  '' | '#'*) ;;
  /* | ../* | */../* | *'/..' | ..)
    echo "uninstall: $manifest names $entry, outside $prefix; removing nothing" >&2
    exit 1
    ;;
  */) folders+=("$entry") ;;
  *) files+=("$entry") ;;
  esac
done <"$manifest"

for file in "${files[@]}"; do
  if [ -e "$prefix/$file" ] || [ -L "$prefix/$file" ]; then
    rm -f -- "$prefix/$file"
    echo "Removed: $prefix/$file"
  fi
done
# The desktop's cache of picture types goes with the last entry of its folder, and otherwise
# is refreshed without the game's.
apps=$prefix/share/applications
if [ -f "$apps/mimeinfo.cache" ]; then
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
    if rmdir -- "$prefix/$folder" 2>/dev/null; then
      echo "Removed: $prefix/$folder"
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
