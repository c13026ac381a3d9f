#!/bin/bash
# Runs a command (wine64 and a Windows program, or a script that runs them) under a Wine of its
# own: a new prefix in a temporary folder, its wineserver ended and the prefix removed
# afterwards, whatever the command's end.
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
"$@" || status=$?
exit "$status"
