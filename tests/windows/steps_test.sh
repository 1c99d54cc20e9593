#!/usr/bin/env bash
# Show that the waits of steps.sh find, and see go, a window while other
# windows are made and destroyed around it without pause (the BadWindow
# errors of a dialog closing), fail only at their deadline with a word of
# what they waited for, and that a script ending unexpectedly names its
# step, the command and the tool's own error.
# Usage: steps_test.sh WORK-FOLDER   (needs Xvfb, xdotool and python3)
set -Eeuo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work"
source "$here/steps.sh"

display_pid="" churn_pid=""
cleanup() { kill $churn_pid $display_pid 2>/dev/null || true; }
steps_begin "$work/steps.log" cleanup

step "start the display"
start_display "$work" 640x480x24

churn() {  # churn EVENTS ARGUMENTS...: the fixture, in the background
  python3 "$here/x_churn.py" "$@" &
  churn_pid=$!
}
event() {  # event FILE WORD: the id of the fixture's line "WORD ID"
  sed -n "s/^$2 //p" "$1"
}

step "a window shown amid the churn"
churn "$work/named" 12 --name 'Load Midifile' --show 1.5 --hide 4
# The fault is real: a single search dies on the churn now and then.
one_search_dies() {
  ! xdotool search --onlyvisible --name '^Load Midifile$' >/dev/null 2>"$work/one.err" && grep -q BadWindow "$work/one.err"
}
check "a single xdotool search meets BadWindow amid the churn" wait_until 10 "a search to die" one_search_dies
found=$(wait_window '^Load Midifile$' 20)
check "wait_window finds the window while others are destroyed around it" \
  test "$found" = "$(event "$work/named" shown)"
wait_no_window '^Load Midifile$' 20
check "wait_no_window returns once the window has gone, not before" test -n "$(event "$work/named" hiding)"
kill $churn_pid; wait $churn_pid 2>/dev/null || true

step "a menu shown amid the churn"
churn "$work/menu" 12 --class steps-test --show 1.5 --hide 4
menu_name='^$' menu_search=(--class '^steps-test$')
wait_menu 20
check "wait_menu sees a nameless window of the class" test -n "$(event "$work/menu" shown)"
wait_no_menu 20
check "wait_no_menu returns once it has gone" test -n "$(event "$work/menu" hiding)"
kill $churn_pid; wait $churn_pid 2>/dev/null || true

step "a window that never comes"
begun=$SECONDS
if wait_window '^Never$' 1 >/dev/null; then gave_up=no; else gave_up=yes; fi
check "wait_window fails when its deadline passes" test $gave_up = yes
check "and not before" test $((SECONDS - begun)) -ge 1
check "and says what it waited for" grep -q 'timed out after 1 s waiting for a window named "^Never\$"' "$work/steps.log"

step "a script that ends unexpectedly"
cat >"$work/script.sh" <<EOF
set -Eeuo pipefail
source "$here/steps.sh"
steps_begin "$work/script.log"
step "look for the dialog"
echo "a word of an earlier step" >&2
step "activate the dialog"
xdotool getwindowname 123456789
step "after it"
echo "not reached"
EOF
status=0
bash "$work/script.sh" >"$work/script.out" || status=$?
check "the script fails" test $status -ne 0
check "its report names the step" \
  grep -qx 'FAIL: ended unexpectedly in step "activate the dialog" with status 1, at script.sh:7: `xdotool getwindowname 123456789` (status 1)' "$work/script.out"
check "and gives the tool's own error" grep -q 'BadWindow' "$work/script.out"
check "and only that step's" bash -c "! grep -q 'earlier step' '$work/script.out'"
check "and nothing after it ran" bash -c "! grep -q 'not reached' '$work/script.out'"

steps_verdict
