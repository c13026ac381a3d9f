#!/usr/bin/env bash
# The packages that `make test` and `make deb` install hold every one of debian/control's
# Build-Depends, read by dpkg's own parser, and build-essential, which a package build assumes:
# a build dependency added to debian/control alone is installed as well.
#   deps_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Each first alternative of the Build-Depends that apply to this machine.
wanted=$(perl -MDpkg::Control::Info -MDpkg::Deps -e '
  my $source = Dpkg::Control::Info->new($ARGV[0])->get_source();
  my $deps = deps_parse($source->{"Build-Depends"}, reduce_restrictions => 1, build_dep => 1);
  print((($_->isa("Dpkg::Deps::OR") ? ($_->get_deps())[0] : $_)->{package}), "\n")
    for $deps->get_deps();' "$source_dir/debian/control")
[ -n "$wanted" ] || fail "dpkg reads no Build-Depends in debian/control"
wanted+=$'\n'build-essential
for task in deb test; do
  listed=$(bash "$source_dir/scripts/install-deps.sh" --list "$task")
  while IFS= read -r package; do
    grep -qFx "$package" <<<"$listed" && continue
    # A virtual package (debhelper-compat) is met by an installed one that provides it.
    provider=$(dpkg-query -W -f='${Package} ${Provides}\n' $listed 2>/dev/null |
      awk -v want="$package" '{ gsub(/\([^)]*\)|,/, ""); for (i = 2; i <= NF; i++) if ($i == want) print $1 }')
    [ -n "$provider" ] || fail "install-deps.sh $task installs no $package, which debian/control's Build-Depends names"
  done <<<"$wanted"
done
echo "install-deps.sh installs all of debian/control's Build-Depends: $(echo $wanted)"
