#!/bin/bash
# Runs a Windows program under a Wine of its own: a new prefix in a temporary folder, its
# wineserver ended and the prefix removed afterwards, whatever the program's end.
set -euo pipefail
prefix=$(mktemp -d "${TMPDIR:-/tmp}/plaquor-wine.XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
status=0
# A Windows program runs under wine64; a script that starts Wine itself runs as it is.
case "$1" in
*.exe) /usr/lib/wine/wine64 "$@" || status=$? ;;
*) "$@" || status=$? ;;
esac
exit "$status"
