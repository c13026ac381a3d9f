#!/usr/bin/env bash
# Installs the Debian packages that a front-door command needs, and nothing it does not.
#   install-deps.sh                  building and running the game (make run, install, screenshot)
#   install-deps.sh test             ... and the test suite (make test)
#   install-deps.sh sanitize         ... and the suite under the sanitizers (make sanitize)
#   install-deps.sh fuzz             ... and the libFuzzer targets (make fuzz)
#   install-deps.sh bench            ... and the benchmarks (make bench)
#   install-deps.sh deb              ... and the Debian package's tools (make deb)
#   install-deps.sh fresh            ... and what scripts/fresh-debian.sh runs the front door with
#   install-deps.sh windows          ... and the Windows build and its tests under Wine (make windows)
# Several names may be given. Does nothing when every package is already installed.
#   install-deps.sh --list TASK...   prints the packages instead, one a line
set -euo pipefail

list=0
if [ "${1-}" = --list ]; then
  list=1
  shift
fi

# The package's Build-Depends come from debian/control alone: each first alternative, without
# its version, architectures, profiles or :native; debhelper-compat is debhelper's virtual
# package, which dpkg-query does not see installed.
build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
    on && /^[ \t]/ { print; next }
    { on = 0 }' "$(dirname "$0")/../debian/control" |
    tr ',' '\n' | sed -E 's/\|.*//; s/\([^)]*\)|\[[^]]*\]|<[^>]*>|:native//g; s/[[:space:]]//g' |
    sed -E '/^$/d; s/^debhelper-compat$/debhelper/'
}
mapfile -t build_depends < <(build_depends)

run=(
  cmake # the build
  g++ # the compiler, C++20
  make # the front door
  qt6-base-dev # Qt 6 Widgets: headers, libraries, CMake package, moc and rcc; its libqt6gui6
  #              ships the xcb and offscreen platform plugins the program runs on
  libgl-dev # the OpenGL headers that Qt's Gui CMake package looks for
  fonts-dejavu-extra # DejaVu Sans Condensed, the game's font
  qt6-wayland # Qt's Wayland platform plugin: on a Wayland desktop the game runs natively, not
  #             through XWayland
)

deb=(
  "${build_depends[@]}" # debian/control's Build-Depends: debhelper and its cmake build, Qt
  build-essential # what every package build may assume; dpkg-checkbuilddeps checks it
  dpkg-dev # dpkg-buildpackage, dpkg-parsechangelog and the build's own checks
  lintian # the package's check against Debian's policy
)

test=(
  "${deb[@]}" # the package test builds the package and checks it
  libgtest-dev # GoogleTest, every suite
  xvfb # the X server of the X11 smoke test and of the installed game's test
  xauth # xvfb-run hands its X server a cookie with it
  util-linux # mcookie, which xvfb-run makes that cookie with
  xdotool # presses through the X server, and finding the installed game's window
  x11-utils # xprop: the installed window's WM_CLASS and _NET_WM_ICON
  desktop-file-utils # desktop-file-validate on the installed desktop entry; update-desktop-database
  libglib2.0-bin # gio: what a desktop offers for photos (gio mime), and Open With (gio launch)
  weston # a headless Wayland compositor, for the game on Qt's Wayland platform
  appstream # appstreamcli validate on the installed AppStream metadata
  groff-base # groff: the manual page renders without a warning
  man-db # man -l: the manual page as a player reads it
  imagemagick # convert: the README's command that turns a photo into a picture
  dbus-daemon # dbus-run-session: the private session bus of the screen-reader test
  at-spi2-core # the accessibility bus and registry that the screen-reader test reads the game on
  libatspi2.0-dev # the at-spi client library that test reads the game's accessibility tree with
  pkgconf # pkg-config, with which the build finds that library
  qt6ct # the desktop's palette, style and font through qt6ct's platform theme, for the looks test
  qt6-gtk-platformtheme # GTK's theme, Adwaita-dark, through Qt's gtk3 platform theme, for the looks test
  orca # the screen reader the game is won with by ear, from what it speaks
  speech-dispatcher # the speech service Orca speaks through
  openbox # a window manager for Orca's session: it gives the window its focus back after a box
)

sanitize=(
  "${test[@]}" # the same suite, rebuilt with g++'s sanitizers (which symbolize by themselves)
)

fuzz=(
  clang # libFuzzer needs clang
  libclang-rt-14-dev # clang's libFuzzer and sanitizer runtimes
  llvm # llvm-symbolizer, for crash reports with file and line
)

bench=(
  libbenchmark-dev # Google Benchmark, the press and drawing figures
  xvfb # the start-up figures on a real X server
  xauth # xvfb-run hands its X server a cookie with it
  util-linux # mcookie, which xvfb-run makes that cookie with
  openbox # the window manager over Xvfb of the box and file dialog memory figures
  x11-utils # xprop: whether that window manager has taken the screen
  libjpeg-turbo-progs # djpeg, the decoder that the picture child is measured against
  weston # the headless Wayland compositor of the game's Wayland start figures
)

fresh=(
  debootstrap # the minimal Debian root that scripts/fresh-debian.sh runs the front door in
  xvfb # the X server that the game started there shows its window on
  xdotool # finds that window and presses Ctrl+Q in it
)

windows=(
  g++-mingw-w64-x86-64-posix # the 64-bit Windows cross compiler, C++20 with std::thread
  wine64 # runs the Windows program and its tests here
  googletest # GoogleTest's sources, built with the cross compiler into the Windows suites
  zip # the Windows players' archive
  xvfb # the X server that the program runs on under Wine in its end-to-end test
  xauth # xvfb-run hands its X server a cookie with it
  util-linux # mcookie, which xvfb-run makes that cookie with
  xdotool # finds the program's window under Wine, clicks it and types in it
  x11-apps # xwd: the window's pixels, read against the picture
  googletest # GoogleTest's sources, cross-built for the Win32 layer's own tests
  openbox # the window manager that the dialogs' tests under Wine run with, as on a desktop
  x11-utils # xprop: those tests wait for openbox to own the screen; xwininfo: the window's size
  python3 # runs the end-to-end test's driver: reads the board, solves it and plays it
)

packages=("${run[@]}")
for task in "$@"; do
  case "$task" in
  test) packages+=("${test[@]}") ;;
  sanitize) packages+=("${sanitize[@]}") ;;
  fuzz) packages+=("${fuzz[@]}") ;;
  bench) packages+=("${bench[@]}") ;;
  deb) packages+=("${deb[@]}") ;;
  fresh) packages+=("${fresh[@]}") ;;
  windows) packages+=("${windows[@]}") ;;
  *)
    echo "install-deps.sh: unknown task '$task' (test, sanitize, fuzz, bench, deb, fresh or windows)" >&2
    exit 2
    ;;
  esac
done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Another apt (an unattended upgrade, say) may hold the lock for a while; wait for it.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]}"
"${apt[@]}" update -q
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
