#!/usr/bin/env bash
# Show that the Debian package of the tree passes lintian without an error,
# and that it holds the copyright file and the changelog Debian asks for,
# and the example songs the guide runs on.
#
# Usage: check_package.sh BUILD_DIR
#   BUILD_DIR  the tree under test; CPack packages it into a scratch folder,
#              so the tree keeps no package and no staging of its own
# Without lintian or dpkg-shlibdeps (scripts/deps --tests installs both) the
# check is skipped with status 77.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: check_package.sh BUILD_DIR" >&2
  exit 2
fi
build_dir=$1
for tool in lintian dpkg-shlibdeps dpkg-deb cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! out=$(cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" \
  -D CPACK_OUTPUT_FILE_PREFIX="$work" 2>&1); then
  echo "FAIL: cpack: $out"
  exit 1
fi
debs=("$work"/quintaro_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single package"
  exit 1
fi
deb=${debs[0]}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

contents=$(dpkg-deb -c "$deb")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
songs=()
for song in "$source_dir"/examples/*.mid; do
  songs+=("usr/share/doc/quintaro/examples/$(basename "$song")")
done
for f in usr/share/doc/quintaro/copyright usr/share/doc/quintaro/changelog.gz "${songs[@]}"; do
  grep -q " \./$f\$" <<<"$contents" || fail "the package has no $f"
done

# Errors fail the check; warnings and notes are shown.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges')
grep -q '^E: ' <<<"$report" && fail "lintian reports errors:
$report"
[ -n "$report" ] && printf 'lintian:\n%s\n' "$report"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package: copyright, changelog and lintian: all checks passed"
