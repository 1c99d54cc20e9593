#!/usr/bin/env bash
# Show that scripts/test keeps its stages' noise in logs and ends with one
# clear line: PASS with the number of stages, or FAIL naming the stage,
# after the failed tests' own output or the failed build's last lines, and
# that CTest's closing lines stay in what it prints.
#
# scripts/test is copied into a scratch project whose stage scripts only
# make some noise and record that they ran, with a stand-in ctest that
# writes what CTest writes for three tests (one skipped), one of them
# failing where the case says so.
#
# Usage: check_test_script.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project="$work/project"
mkdir -p "$project/scripts" "$work/bin"
cp "$source_dir/scripts/test" "$project/scripts/test"
for script in deps build-web build fuzz test-windows; do
  printf '#!/bin/sh\necho "noise of %s $*"\necho %s >>"%s/ran"\n[ "$(cat "%s/fail")" != %s ] || { echo "error: %s broke"; exit 1; }\n' \
    "$script" "$script" "$work" "$work" "$script" "$script" >"$project/scripts/$script"
done
cat >"$work/bin/ctest" <<EOF
#!/bin/sh
tree=\$2
echo ctest >>"$work/ran"
echo "Test project $project/\$tree"
echo "    Start 1: good"
echo "1/3 Test #1: good .........................   Passed    0.01 sec"
echo "    Start 2: skipped"
echo "2/3 Test #2: skipped ......................***Skipped   0.00 sec"
echo "    Start 3: third"
if [ "\$(cat "$work/fail")" = "ctest \$tree" ]; then
  echo "3/3 Test #3: third ........................***Failed    0.02 sec"
  echo "the third test's own words"
  echo ""
  echo "67% tests passed, 1 tests failed out of 3"
  echo ""
  echo "Total Test time (real) =   0.03 sec"
  echo ""
  echo "The following tests did not run:"
  printf '\t  2 - skipped (Skipped)\n'
  echo ""
  echo "The following tests FAILED:"
  printf '\t  3 - third (Failed)\n'
  echo "Errors while running CTest"
  exit 8
fi
echo "3/3 Test #3: third ........................   Passed    0.02 sec"
echo ""
echo "100% tests passed, 0 tests failed out of 3"
echo ""
echo "Total Test time (real) =   0.03 sec"
echo ""
echo "The following tests did not run:"
printf '\t  2 - skipped (Skipped)\n'
EOF
chmod +x "$project/scripts/"* "$work/bin/ctest"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_case FAILING-STAGE-SCRIPT STAGE...: sets out, status and ran.
run_case() {
  echo "$1" >"$work/fail"
  shift
  : >"$work/ran"
  rm -rf "$project/build"
  out=$(cd "$project" && PATH="$work/bin:$PATH" scripts/test "$@" 2>&1)
  status=$?
  ran=$(tr '\n' ' ' <"$work/ran")
}

# Every stage passes.
run_case none
last=$(printf '%s\n' "$out" | tail -n 1)
[[ $last =~ ^scripts/test:\ PASS\ \(8\ stages,\ [0-9]+\ s\)$ ]] || fail "the last line of a passing run is: $last"
[ $status -eq 0 ] || fail "a passing run ended with status $status"
[ "$ran" = "deps build-web build ctest build ctest fuzz test-windows " ] || fail "a passing run ran: $ran"
[ "$(printf '%s\n' "$out" | grep -c '^100% tests passed, 0 tests failed out of 3$')" -eq 2 ] ||
  fail "CTest's closing lines of both trees are not in the output:
$out"
grep -qx 'scripts/test: 4 passed, 0 failed, 2 skipped' <<<"$out" || fail "no count of all the tests:
$out"
grep -q 'noise of' <<<"$out" && fail "the stages' noise reached the terminal:
$out"
grep -q 'noise of build build-asan' "$project/build/test-logs/asan-build.log" 2>/dev/null ||
  fail "build/test-logs/asan-build.log does not hold that stage's output"

# A test fails in the sanitizer tree: its own output is shown, the run stops.
run_case "ctest build-asan"
last=$(printf '%s\n' "$out" | tail -n 1)
[[ $last == "scripts/test: FAIL in stage asan-ctest "* ]] || fail "the last line after a failed test is: $last"
[ $status -eq 1 ] || fail "a run with a failed test ended with status $status"
grep -qx "the third test's own words" <<<"$out" || fail "the failed test's output is not shown:
$out"
grep -qx '67% tests passed, 1 tests failed out of 3' <<<"$out" || fail "CTest's closing line of the failed run is missing:
$out"
[[ $ran != *fuzz* ]] || fail "the stages after the failed one ran: $ran"

# A stage fails: the tail of its log is shown.
run_case test-windows
grep -qx 'error: test-windows broke' <<<"$out" || fail "the failed stage's last lines are not shown:
$out"
# Ninja's first failed step is shown even when many lines follow it.
cp "$project/scripts/fuzz" "$work/fuzz"
printf '#!/bin/sh\necho "FAILED: a.o"\necho "a.cpp:1: error: the cause"\nseq 1 100\nexit 1\n' >"$project/scripts/fuzz"
run_case none fuzz
grep -qx 'a.cpp:1: error: the cause' <<<"$out" || fail "the first failed build step is not shown:
$out"
cp "$work/fuzz" "$project/scripts/fuzz"
run_case build
last=$(printf '%s\n' "$out" | tail -n 1)
[[ $last == "scripts/test: FAIL in stage native-build "* ]] || fail "the last line after a failed build is: $last"
grep -qx 'error: build broke' <<<"$out" || fail "the failed build's last lines are not shown:
$out"
[[ $ran != *ctest* ]] || fail "tests ran after the build failed: $ran"

# Stages by name, and a name that is none.
run_case none fuzz deps
[ "$ran" = "deps fuzz " ] || fail "scripts/test fuzz deps ran: $ran"
[[ $(printf '%s\n' "$out" | tail -n 1) =~ ^scripts/test:\ PASS\ \(2\ stages, ]] || fail "scripts/test fuzz deps ended with: $out"
run_case none lint
[ $status -eq 2 ] && [ -z "$ran" ] || fail "scripts/test lint ended with status $status after running: $ran"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "scripts/test: stages, logs and the closing line: all checks passed"
