#!/bin/sh
# Runs a Windows test program under Wine on an X server of its own with no window manager, in a
# Wine prefix of its own that goes when the program ends: on_bare_x.sh PROGRAM [ARGUMENT...]
# With PLAQUOR_TEST_DPI set, the desktop of the prefix has that many dots an inch.
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# The Wine server and its desktop go before the X server does.
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' sh -c '
    status=0
    if [ -n "${PLAQUOR_TEST_DPI:-}" ]; then
        /usr/lib/wine/wine64 reg add "HKCU\\Control Panel\\Desktop" /v LogPixels \
            /t REG_DWORD /d "$PLAQUOR_TEST_DPI" /f >/dev/null
    fi
    /usr/lib/wine/wine64 "$@" || status=$?
    /usr/lib/wine/wineserver -k || true
    exit $status' on_bare_x "$@"
