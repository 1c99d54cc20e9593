#!/usr/bin/env bash
# Show that the install scripts hand apt-get a noninteractive front end also
# through sudo, which resets the environment, and that the Windows edition's
# build asks for no tool that only its tests use.
#
# The scripts run against stand-ins for id, sudo, dpkg-query and apt-get,
# so nothing is installed: every package is missing, and apt-get only
# records what it was asked and the DEBIAN_FRONTEND it saw. The stand-in
# sudo keeps PATH alone, as sudo's env_reset does.
#
# Usage: check_deps.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake="$work/bin"
mkdir -p "$fake"
log="$work/apt.log"

cat >"$fake/id" <<EOF
#!/bin/sh
[ "\$1" = -u ] && { cat "$work/uid"; exit 0; }
exec /usr/bin/id "\$@"
EOF
cat >"$fake/sudo" <<'EOF'
#!/bin/sh
exec env -i PATH="$PATH" "$@"
EOF
cat >"$fake/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$fake/apt-get" <<EOF
#!/bin/sh
echo "frontend=\${DEBIAN_FRONTEND:-unset} \$*" >>"$log"
EOF
chmod +x "$fake"/*

# deps-windows unpacks pugixml and copies CLI11's headers only when its
# folder lacks them.
windows_deps="$work/windows-deps"
mkdir -p "$windows_deps/cli11/CLI" "$windows_deps/pugixml-1/src"
touch "$windows_deps/cli11/CLI/CLI.hpp" "$windows_deps/pugixml-1/src/pugixml.cpp"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# uid | command | packages that must be asked for | packages that must not
cases=(
  "1000|scripts/deps|cmake pkg-config libpugixml-dev qt6-base-dev libcli11-dev|libgtest-dev"
  "0|scripts/deps|cmake pkg-config libpugixml-dev|libgtest-dev"
  "1000|scripts/deps --tests|libgtest-dev lintian musescore3|"
  "1000|scripts/deps-windows $windows_deps|g++-mingw-w64-x86-64 zip|wine wine64 xvfb imagemagick xdotool"
  "1000|scripts/deps-windows --tests $windows_deps|g++-mingw-w64-x86-64 wine xvfb imagemagick xdotool|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r uid command wanted unwanted <<<"$case"
  echo "$uid" >"$work/uid"
  : >"$log"
  if ! out=$(cd "$source_dir" && PATH="$fake:$PATH" $command 2>&1); then
    fail "$command (uid $uid) failed: $out"
    continue
  fi
  install=$(grep ' install ' "$log")
  [ -n "$install" ] || { fail "$command (uid $uid) asked apt-get to install nothing"; continue; }
  while read -r line; do
    case $line in
      frontend=noninteractive\ *) ;;
      *) fail "$command (uid $uid): apt-get ran without the noninteractive front end: $line" ;;
    esac
  done <"$log"
  asked=" $(printf '%s\n' "$install" | sed 's/^frontend=[^ ]* //') "
  for p in $wanted; do
    [[ $asked == *" $p "* ]] || fail "$command (uid $uid) did not ask for $p: $install"
  done
  for p in $unwanted; do
    [[ $asked != *" $p "* ]] || fail "$command (uid $uid) asked for $p: $install"
  done
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install scripts: front end through sudo and package lists: all checks passed"
