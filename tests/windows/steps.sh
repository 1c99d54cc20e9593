# Step names and waits for the scripts that drive programs on an X display
# (tests/windows/*.sh, scripts/screenshot). Source it after
# `set -Eeuo pipefail`, then call steps_begin.
#
# A script names each part with `step NAME` as it goes. The error output of
# the tools it runs goes to a log; when the script ends unexpectedly (a
# command failing under set -e, a wait past its deadline), it prints the
# step it was in, the command that failed and that step's part of the log.
# A test that fails on a loaded machine then says where and why.
#
# Window searches are retried until their deadline. xdotool walks the window
# tree one request at a time, and a window destroyed in the meantime (a
# dialog closing, a menu going away) makes a request fail with BadWindow:
# xdotool then exits with status 1, as when nothing matched, having said
# nothing about the window searched for. Every wait polls a condition until
# a deadline instead of sleeping for a time a slow machine may not keep.

# steps_begin LOG [CLEANUP]: the tools' error output goes to LOG from here
# on; CLEANUP (a command) runs when the script ends, after any report.
steps_begin() {
  steps_log=$1 steps_cleanup=${2:-} steps_try="$1.try"
  step_name="the start" step_offset=0 steps_failed="" steps_finished=no
  : >"$steps_log"
  exec {steps_stderr}>&2 2>>"$steps_log"
  trap 'steps_on_error $? "${BASH_SOURCE[0]##*/}:$LINENO" "$BASH_COMMAND"' ERR
  trap 'steps_on_exit $?' EXIT
}

step() {  # step NAME: what the script does next
  step_name=$1
  step_offset=$(stat -c %s "$steps_log")
}

# check NAME COMMAND...: a line "PASS: NAME" or "FAIL: NAME" (with the
# step's error output so far), counted for steps_verdict.
passed=0 failed=0
check() {
  if "${@:2}"; then
    echo "PASS: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    steps_show_log
    failed=$((failed + 1))
  fi
}

# check_soon NAME SECONDS COMMAND...: as check, once COMMAND has held or
# the deadline has passed.
check_soon() {
  check "$1" wait_until "$2" "$1" "${@:3}"
}

# The script's own end: the counts, and a status that is a verdict rather
# than an unexpected exit.
steps_verdict() {
  steps_finished=yes
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

steps_on_error() {  # from the ERR trap: STATUS FILE:LINE COMMAND
  echo "$2: \`$3\` failed with status $1" >&2
  # A failure rises through the functions that called it: the last one
  # seen in the script's own shell is the command that ended it (one in a
  # command substitution fails in its subshell first).
  if [ "$BASHPID" = "$$" ]; then
    steps_failed="$2: \`$3\` (status $1)"
  fi
}

steps_show_log() {  # this step's part of the log, indented
  local part
  part=$(tail -c +"$((step_offset + 1))" "$steps_log")
  if [ -n "$part" ]; then
    echo "  error output of step \"$step_name\":"
    printf '%s\n' "$part" | sed 's/^/    /'
  else
    echo "  (step \"$step_name\" gave no error output)"
  fi
}

steps_on_exit() {
  local status=$1
  trap - ERR
  if [ "$status" -ne 0 ] && [ "$steps_finished" != yes ]; then
    echo "FAIL: ended unexpectedly in step \"$step_name\" with status $status${steps_failed:+, at $steps_failed}"
    steps_show_log
  fi
  [ -z "$steps_cleanup" ] || $steps_cleanup || true
  exec 2>&"$steps_stderr"
  rm -f "$steps_try"
  exit "$status"
}

# start_display FOLDER SCREEN: a virtual display of its own, in DISPLAY;
# its process is display_pid, its log FOLDER/xvfb.log.
# The number is drawn at random above the low ones rather than left to
# Xvfb -displayfd: a server that looks for a free number tries the sockets
# of those in use on its way, and a client of another display starting at
# that moment was seen to be refused. A number in use is refused at once
# (its lock), and another is drawn.
start_display() {
  local _
  for _ in 1 2 3 4 5 6 7 8; do
    export DISPLAY=":$((200 + RANDOM % 30000))"
    Xvfb "$DISPLAY" -screen 0 "$2" -nolisten tcp >"$1/xvfb.log" 2>&1 &
    display_pid=$!
    wait_until 30 "Xvfb to serve $DISPLAY or to end" steps_display_settled
    if kill -0 "$display_pid" 2>/dev/null; then
      return 0
    fi
    wait "$display_pid" 2>/dev/null || true
  done
  echo "no display could be started; Xvfb said:" >&2
  cat "$1/xvfb.log" >&2
  return 1
}

steps_display_settled() {
  ! kill -0 "$display_pid" 2>/dev/null || xdotool getdisplaygeometry >/dev/null 2>"$steps_try"
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; past
# the deadline, says what it waited for and fails.
wait_until() {
  local seconds=$1 what=$2 now end
  shift 2
  now=${EPOCHREALTIME//[!0-9]/}
  end=$((now + seconds * 1000000))
  until "$@"; do
    now=${EPOCHREALTIME//[!0-9]/}
    if [ "$now" -ge "$end" ]; then
      echo "timed out after $seconds s waiting for $what" >&2
      if [ -s "$steps_try" ]; then
        echo "the last try said:" >&2
        cat "$steps_try" >&2
      fi
      return 1
    fi
    sleep 0.05
  done
}

# One search, its ids in steps_found; any failure of xdotool is left for
# the next try, its words in steps_try.
steps_search() {  # steps_search XDOTOOL-SEARCH-ARGUMENTS...
  steps_found=$(xdotool search --onlyvisible "$@" 2>"$steps_try") && [ -n "$steps_found" ]
}

# A search that succeeded and found nothing: status 1 with no X error.
steps_search_none() {
  local status=0
  xdotool search --onlyvisible "$@" >/dev/null 2>"$steps_try" || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$steps_try" ]
}

wait_window() {  # wait_window NAME-PATTERN SECONDS: prints the first visible window's id
  wait_until "$2" "a window named \"$1\"" steps_search --name "$1" || return 1
  echo "${steps_found%%$'\n'*}"
}

wait_no_window() {  # wait_no_window NAME-PATTERN SECONDS
  wait_until "$2" "no window named \"$1\"" steps_search_none --name "$1"
}

# What an open menu is, set by the script: a visible window that the
# search arguments menu_search (such as --class PATTERN) find, whose name
# matches menu_name (none under Wine, the program's own under Qt).
menu_name='^$' menu_search=()

steps_menu_open() {
  local names
  names=$(xdotool search --onlyvisible "${menu_search[@]}" getwindowname %@ 2>"$steps_try") || return 1
  [ ! -s "$steps_try" ] && grep -qE "$menu_name" <<<"$names"
}

steps_menu_closed() {
  local names status=0
  names=$(xdotool search --onlyvisible "${menu_search[@]}" getwindowname %@ 2>"$steps_try") || status=$?
  [ ! -s "$steps_try" ] || return 1
  [ "$status" -eq 1 ] || { [ "$status" -eq 0 ] && ! grep -qE "$menu_name" <<<"$names"; }
}

wait_menu() {  # wait_menu SECONDS
  wait_until "$1" "an open menu (${menu_search[*]}, named \"$menu_name\")" steps_menu_open
}

wait_no_menu() {  # wait_no_menu SECONDS
  wait_until "$1" "no open menu (${menu_search[*]}, named \"$menu_name\")" steps_menu_closed
}

# menu WINDOW KEY...: Alt+first key opens a menu of the menu bar, the
# others pick in it.
menu() {
  local window=$1 first=$2
  shift 2
  activate "$window"
  xdotool key "alt+$first"
  wait_menu 20
  if [ $# -gt 0 ]; then
    xdotool key "$@"
    wait_no_menu 20
  fi
}

# activate WINDOW: gives it the input focus (a window manager's activation
# where there is one, the bare focus where there is none).
activate() {
  xdotool windowactivate --sync "$1" 2>"$steps_try" || xdotool windowfocus --sync "$1"
}
