#!/usr/bin/env bash
# The README's two commands on a fresh, minimal Debian 12, as a new contributor's machine has
# them: a debootstrap --variant=minbase root from this machine's own apt sources, with git and
# make added and nothing else, entered in a mount namespace of its own whose root is a mount
# point, with /proc, /sys, /dev and /tmp (and in it the X socket folder) mounted inside. There,
# in a clean clone of this repository's HEAD, `make run` must show the window "Plaquor" on an X
# server of this machine and end with status 0 at Ctrl+Q, and `make test` must pass. As root.
#   scripts/fresh-debian.sh                     (JOBS=N sets the builds' parallelism)
# debootstrap's download (--make-tarball) and the packages that apt downloads in the root are
# kept under PLAQUOR_FRESH_CACHE (/var/cache/plaquor-fresh-debian), outside the clone; the root
# and the build are made anew every run. Remove the folder to download everything again.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian.sh: debootstrap and the mounts need root" >&2
  exit 2
fi
bash "$source_dir/scripts/install-deps.sh" fresh
suite=bookworm
cache=${PLAQUOR_FRESH_CACHE:-/var/cache/plaquor-fresh-debian}
jobs=${JOBS:-$(nproc)}
mkdir -p "$cache/archives"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The root lives outside /tmp, which is mounted inside it.
root=$(mktemp -d /var/tmp/plaquor-fresh.XXXXXX)
# It is /, which every user of the root goes through; mktemp made it private.
chmod 755 "$root"
work=$(mktemp -d)
xvfb=
run=
cleanup() {
  [ -z "$run" ] || kill -- "-$run" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  # The namespace's mounts ended with its processes, so nothing but the root's own files is here.
  rm -rf --one-file-system "$root" "$work"
}
trap cleanup EXIT

# The first of this machine's Debian sources, one-line or deb822, that serves the suite.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ ! -f "$file" ] || sources+=("$file")
done
mirror=$(awk -v suite="$suite" '
  function check() {
    if (!found && types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "") {
      split(uris, u, " ")
      print u[1]
      found = 1
      exit
    }
    types = suites = uris = ""
  }
  FNR == 1 { check() }
  /^deb[ \t]/ { gsub(/\[[^]]*\]/, ""); if (!found && $3 == suite) { print $2; found = 1; exit } }
  /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
  /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
  /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
  /^[ \t]*$/ { check() }
  END { check() }' "${sources[@]}")
[ -n "$mirror" ] || fail "no apt source of this machine serves $suite: ${sources[*]}"

echo "== a minbase $suite root from $mirror, with git and make"
tarball=$cache/minbase-$suite.tgz
started=$SECONDS
if [ ! -f "$tarball" ]; then
  debootstrap --variant=minbase --include=git,make --make-tarball="$tarball.part" \
    "$suite" "$work/tarball" "$mirror" >"$work/log" 2>&1 || { cat "$work/log"; fail "debootstrap --make-tarball"; }
  mv "$tarball.part" "$tarball"
fi
debootstrap --variant=minbase --include=git,make --unpack-tarball="$tarball" \
  "$suite" "$root" "$mirror" >"$work/log" 2>&1 || { cat "$work/log"; fail "debootstrap"; }
# The machine's own apt sources, with any keyring they name that the root lacks, and its resolver.
rm -f "$root/etc/apt/sources.list"
for file in "${sources[@]}"; do
  cp "$file" "$root$file"
  for keyring in $(sed -nE 's/^[[:space:]]*Signed-By:[[:space:]]*(\/[^[:space:]]+).*/\1/p; s/.*signed-by=(\/[^] ]+).*/\1/p' "$file"); do
    [ -e "$root$keyring" ] || install -D -m 644 "$keyring" "$root$keyring"
  done
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-hardlinks "$source_dir" "$root/root/plaquor"
echo "root ready in $((SECONDS - started)) s"

# An X server of this machine, on a display it picks itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=:$(cat "$work/display")
[ "$display" != : ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

# Runs a command in the clone, inside the root, in a mount namespace of its own; the mounts go
# with the namespace.
in_root() {
  unshare --mount --propagation private -- bash -euc '
    root=$1 archives=$2 display=$3 jobs=$4
    shift 4
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --bind /tmp "$root/tmp"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" env -i HOME=/root LANG=C.UTF-8 TERM=dumb DISPLAY="$display" JOBS="$jobs" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      sh -c "cd /root/plaquor && exec \"\$@\"" sh "$@"' \
    _ "$root" "$cache/archives" "$display" "$jobs" "$@"
}

echo "== make run"
started=$SECONDS
export -f in_root
export root cache display jobs
setsid bash -c 'in_root make run' >"$work/run.log" 2>&1 &
run=$!
window=
# Installing the game's packages and building it come first.
until [ -n "$window" ]; do
  kill -0 "$run" 2>/dev/null || { cat "$work/run.log"; fail "make run ended without a window"; }
  [ $((SECONDS - started)) -lt 900 ] || { cat "$work/run.log"; fail "no Plaquor window in 900 s"; }
  sleep 1
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Plaquor$' 2>/dev/null | head -n 1) || true
done
echo "the window \"Plaquor\" after $((SECONDS - started)) s"
DISPLAY=$display xdotool windowfocus --sync "$window" key ctrl+q
status=0
timeout 30 tail --pid="$run" -f /dev/null || { cat "$work/run.log"; fail "Ctrl+Q did not end make run"; }
wait "$run" || status=$?
run=
[ "$status" -eq 0 ] || { cat "$work/run.log"; fail "make run ended with status $status"; }
echo "make run ended with status 0 at Ctrl+Q"

echo "== make test"
started=$SECONDS
in_root make test
echo "make test passed in the fresh root in $((SECONDS - started)) s"
