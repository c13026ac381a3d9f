#!/usr/bin/env bash
# Runs a command as a screen reader's session would see it: on a virtual display, with a session
# bus of its own whose accessibility bus and registry start on demand, and a runtime folder of
# its own for their sockets, removed afterwards.
set -euo pipefail
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' dbus-run-session -- "$@"
