#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need.
# Does nothing when every package is already installed.
set -euo pipefail

packages=(
  cmake
  g++
  make
  pkg-config
  qt6-base-dev
  qt6-qpa-plugins
  libgl-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  fonts-dejavu-core
  fonts-dejavu-extra
  xvfb
  xauth
  xdotool
  clang
  libclang-rt-14-dev
  llvm # llvm-symbolizer, for sanitizer reports with file and line
  util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
