#!/bin/bash
# The Windows program's command line under Wine: the same help, version, errors and exit
# statuses as the Linux build's, and an argument's name kept whatever its characters.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

# check NAME STATUS OUT-PATTERN ERR-PATTERN ARGUMENT...: the patterns are fixed strings, and
# an empty one means that nothing may be written there.
check() {
  local name=$1 status=$2 want_out=$3 want_err=$4
  shift 4
  local got=0
  /usr/lib/wine/wine64 "$program" "$@" >"$out" 2>"$err" || got=$?
  # Wine's own notes on a new prefix are no words of the program.
  sed -i '/^wine: /d' "$err"
  local problem=
  [ "$got" = "$status" ] || problem+=" status $got, not $status;"
  if [ -z "$want_out" ]; then [ ! -s "$out" ] || problem+=" output where none was due;"
  else grep -qF -- "$want_out" "$out" || problem+=" no \"$want_out\" in the output;"; fi
  if [ -z "$want_err" ]; then [ ! -s "$err" ] || problem+=" errors where none were due;"
  else grep -qF -- "$want_err" "$err" || problem+=" no \"$want_err\" in the errors;"; fi
  if [ -n "$problem" ]; then
    echo "FAILED $name:$problem"
    echo "--- output:"; cat "$out"; echo "--- errors:"; cat "$err"
    failures=$((failures + 1))
  else
    echo "passed $name"
  fi
}

version=$(sed -n 's/^project(Plaquor VERSION \([0-9.]*\) .*/\1/p' "$here/../../CMakeLists.txt")
check Version 0 "plaquor $version" "" --version
check ShortVersion 0 "plaquor $version" "" -v
check OneDashVersion 0 "plaquor $version" "" -version
check Help 0 "  -h, --help     Displays this help." "" --help
check HelpUsage 0 " [options] [PICTURE]" "" -h
check HelpArgument 0 "                 other picture made into a puzzle picture." "" --help
check UnknownOption 2 "" "plaquor: Unknown option 'shuffle-less'.
Try 'plaquor --help' for more information." --shuffle-less board.bmp
check UnknownOptions 2 "" "plaquor: Unknown options: x, y." -x -y
check ValueAfterHelp 2 "" "plaquor: Unexpected value after '--help'." --help=3
check TwoPictures 2 "" "plaquor: one PICTURE only, but 'holiday.jpg' is a second" board.bmp holiday.jpg
# Beyond any ANSI code page: the name reaches the program as UTF-16 and comes back in UTF-8.
check WideName 2 "" "but '照片 ü ελ.jpg' is a second" -- board.bmp "照片 ü ελ.jpg"
check OptionAfterTheDoubleDash 2 "" "but '--help' is a second" -- -v --help
exit $((failures > 0))
