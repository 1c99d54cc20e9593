#!/usr/bin/env bash
# The Wine prefix of the Windows tests: `start` makes it (once) and leaves
# a server and Wine's own services running, so that no test's program
# starts them (they would hold its output pipes open); `end` stops them.
# WINEPREFIX names the prefix. Wine's own output goes to WINEPREFIX.log.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
log="$WINEPREFIX.log"
# Wine's words go to the log; a failure shows them.
trap 'status=$?; [ $status -eq 0 ] || { echo "wine_prefix.sh ${1:-}: failed with status $status; the end of $log:"; tail -n 30 "$log"; }' EXIT
case "${1:-}" in
  start)
    # A server already running for the prefix is as good.
    wineserver -p </dev/null >>"$log" 2>&1 || true
    # No display is needed for this; a set DISPLAY would be tried.
    env -u DISPLAY wineboot -i </dev/null >>"$log" 2>&1
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  end)
    wineserver -k </dev/null >>"$log" 2>&1 || true
    echo "Wine server ended"
    ;;
  *)
    echo "usage: wine_prefix.sh start|end" >&2
    exit 2
    ;;
esac
