#!/usr/bin/env bash
# Show that scripts/run shows quintaro first: with no arguments the playable
# tab of examples/blues.mid, with arguments quintaro with those, and after
# "tabcli" the classic converter, whose status 1 for a completed
# conversion counts as success.
#
# scripts/run is copied into a scratch project whose scripts/deps and
# scripts/build do nothing and whose programs only say how they were
# called and end with the status they are told to.
#
# Usage: check_run.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project="$work/project"
mkdir -p "$project/scripts" "$project/build/bin" "$work/elsewhere"
cp "$source_dir/scripts/run" "$project/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$project/scripts/deps"
printf '#!/bin/sh\nexit 0\n' >"$project/scripts/build"
for program in quintaro tabcli; do
  printf '#!/bin/sh\necho "%s in $(pwd): $*"\nexit $(cat "%s/status")\n' "$program" "$work" \
    >"$project/build/bin/$program"
done
chmod +x "$project/scripts/"* "$project/build/bin/"*

failures=0
# program status | arguments | the line the program prints | status of scripts/run
cases=(
  "0||quintaro in $project: examples/blues.mid|0"
  "1||quintaro in $project: examples/blues.mid|1"
  "0|-g dadgad song.mid|quintaro in $work/elsewhere: -g dadgad song.mid|0"
  "2|--width=5 song.mid|quintaro in $work/elsewhere: --width=5 song.mid|2"
  "1|tabcli -h -a song.mid|tabcli in $work/elsewhere: -h -a song.mid|0"
  "0|tabcli -v|tabcli in $work/elsewhere: -v|0"
  "255|tabcli -g 7 song.mid|tabcli in $work/elsewhere: -g 7 song.mid|255"
)
for case in "${cases[@]}"; do
  IFS='|' read -r status arguments line want <<<"$case"
  echo "$status" >"$work/status"
  # The arguments are split into words on purpose.
  out=$(cd "$work/elsewhere" && "$project/scripts/run" $arguments 2>/dev/null)
  got=$?
  if [ "$out" != "$line" ] || [ "$got" != "$want" ]; then
    echo "FAIL: scripts/run $arguments (program status $status) printed \"$out\" and ended with $got;" \
      "expected \"$line\" and $want"
    failures=$((failures + 1))
  fi
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "scripts/run: quintaro first, tabcli on request, statuses: all checks passed"
