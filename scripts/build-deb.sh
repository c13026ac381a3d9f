#!/usr/bin/env bash
# Builds the Debian package from a copy of this tree inside OUT, so that dpkg-buildpackage's
# outputs (the .deb, .buildinfo and .changes, which it writes beside the tree it builds) and
# debhelper's leftovers all stay in OUT. OUT must not exist yet or be empty.
#   build-deb.sh OUT
set -euo pipefail

out=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -n "$(ls -A "$out")" ]; then
  echo "build-deb.sh: $out is not empty" >&2
  exit 2
fi
# What .gitignore keeps out of the repository stays out of the copy too.
mkdir "$out/src"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./.cache \
  --exclude=./compile_commands.json -cf - . | tar -C "$out/src" -xf -
# One package: the symbols for debuggers stay out of it and out of OUT.
export DEB_BUILD_OPTIONS="noautodbgsym${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
(cd "$out/src" && dpkg-buildpackage -us -uc -b -j"${JOBS:-$(nproc)}")
rm -rf "$out/src"
