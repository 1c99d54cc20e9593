#!/usr/bin/env bash
# quintaro.exe under Wine against the native quintaro, byte for byte: the
# text, the status and the messages of each example song as playable text,
# as JSON and with the classic fingering, each with LF and with --crlf
# line ends; standard input (a redirected file and a pipe); and its output
# files: written whole, refused when they exist, replaced with --force, a
# folder made for --output-dir, the input refused as the output, NUL
# written as a device. Then the probe of the desktop model's files.
# Usage: quintaro_wine_test.sh WINDOWS-BIN NATIVE-QUINTARO WORK-FOLDER
# Runs in the source tree (QUINTARO_SOURCE_DIR), so that both programs are
# given and print the same relative names. WINEPREFIX names the prefix.
set -uo pipefail
bin=$1 native=$2 work=$3
cd "${QUINTARO_SOURCE_DIR:?}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work"
mkdir -p "$work"
# Now and then Wine fails to start a program while others start: status 1
# and not a word, which quintaro.exe never gives (each of its failures has
# a message). Such a start is tried again, at most three times, as the
# golden suite's runner does for tabcli.exe.
windows() {
  local out="$work/.windows.out" err="$work/.windows.err" status tries=0
  while :; do
    status=0
    wine "$bin/quintaro.exe" "$@" >"$out" 2>"$err" || status=$?
    tries=$((tries + 1))
    if [ "$status" -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$tries" -ge 3 ]; then
      break
    fi
  done
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return "$status"
}

passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    failed=$((failed + 1))
  fi
}

# Standard output, standard error and the status of one run, in one file.
record() {  # record FILE PROGRAM ARGS...
  local out=$1
  shift
  "$@" >"$out" 2>"$out.err" </dev/null
  echo "status $?" >>"$out"
  cat "$out.err" >>"$out"
}

same_run() {  # same_run NAME ARGS...
  local name=$1
  shift
  record "$work/$name.native" "$native" "$@"
  record "$work/$name.wine" windows "$@"
  cmp -s "$work/$name.native" "$work/$name.wine" || { diff "$work/$name.native" "$work/$name.wine" | head -5; false; }
}

for song in examples/*.mid; do
  base=$(basename "$song" .mid)
  for mode in playable json classic; do
    case $mode in
      playable) options=() ;;
      json) options=(--format json) ;;
      classic) options=(--fingering classic) ;;
    esac
    check "$base $mode" same_run "$base-$mode" "$song" "${options[@]}"
    check "$base $mode --crlf" same_run "$base-$mode-crlf" "$song" "${options[@]}" --crlf
  done
done
check "an input that is missing" same_run missing examples/missing.mid
check "several songs with headings" same_run several examples/blues.mid examples/scale.mid --fingering classic

# Standard input, which the classic engine reads from a copy on Windows.
for mode in playable classic; do
  "$native" - --fingering "$mode" <examples/blues.mid >"$work/stdin-$mode.native"
  windows - --fingering "$mode" <examples/blues.mid >"$work/stdin-$mode.wine"
  check "standard input, $mode" cmp -s "$work/stdin-$mode.native" "$work/stdin-$mode.wine"
  cat examples/blues.mid | windows - --fingering "$mode" >"$work/pipe-$mode.wine"
  check "a pipe on standard input, $mode" cmp -s "$work/stdin-$mode.native" "$work/pipe-$mode.wine"
done

# Output files.
"$native" examples/chords.mid >"$work/chords.native"
"$native" examples/scale.mid >"$work/scale.native"
windows examples/chords.mid -o "$work/result.txt"
check "-o writes the file" cmp -s "$work/chords.native" "$work/result.txt"
windows examples/scale.mid -o "$work/result.txt" 2>/dev/null
check "an existing file is refused without --force" test $? -eq 1
check "and stays as it was" cmp -s "$work/chords.native" "$work/result.txt"
windows examples/scale.mid -o "$work/result.txt" --force
check "--force replaces it" cmp -s "$work/scale.native" "$work/result.txt"
check "no temporary file is left" test "$(ls -A "$work" | grep -c '^\.result')" -eq 0
windows examples/scale.mid examples/chords.mid --output-dir "$work/made"
check "--output-dir makes its folder" cmp -s "$work/scale.native" "$work/made/scale.txt"
check "and names the results" cmp -s "$work/chords.native" "$work/made/chords.txt"
cp examples/blues.mid "$work/input.mid"
windows "$work/input.mid" --force -o "$work/input.mid" 2>/dev/null
check "the input is refused as the output" test $? -eq 1
check "and stays as it was" cmp -s examples/blues.mid "$work/input.mid"
windows examples/blues.mid -o NUL
check "NUL is written as a device" test $? -eq 0
check "and leaves no file" test ! -e NUL

# The desktop model's files.
wine "$bin/tab_config_probe.exe" >"$work/probe.txt"
check "the desktop model's files (tab_config_probe.exe)" test $? -eq 0
grep FAIL "$work/probe.txt"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
