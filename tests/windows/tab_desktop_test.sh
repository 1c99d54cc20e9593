#!/usr/bin/env bash
# tab.exe under Wine on a virtual display (Xvfb, with openbox to give the
# windows their focus), driven by xdotool through its own menus and the
# system's dialogs, and read by tab_probe.exe:
#   1. `tab.exe song.mid` (the three-track song of the model's tests) shows
#      the view windows/testdata holds for it, as tab on Qt and the headless
#      layer do, and each item of the Tracks menu, chosen with the keyboard,
#      shows its track's view;
#   2. File > Open Midifile, the common file dialog, examples/blues.mid:
#      the view is what tabcli.exe prints for the same name (without the
#      blank lines at its end, which the view drops);
#   3. File > Print Tab on a PostScript printer of Wine's whose port is a
#      file: the DEVICEMODE dialog, then one page of PostScript;
#   4. a screenshot of the window with the Tracks menu open, for the guide;
#   5. File > Quit ends the program and its temporary folder goes with it.
# Usage: tab_desktop_test.sh BIN-FOLDER SONG-WRITER WORK-FOLDER
# The test makes a Wine prefix of its own in WORK-FOLDER: Wine's desktop
# process belongs to the display it was started on. QUINTARO_SOURCE_DIR
# names the source tree.
set -euo pipefail
bin=$1 songs=$2 work=$3
source_dir=${QUINTARO_SOURCE_DIR:?}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work"
mkdir -p "$work"
"$songs" "$work"
cp "$source_dir/examples/blues.mid" "$work/blues.mid"

passed=0 failed=0
check() {  # check NAME COMMAND...: one line per check
  if "${@:2}"; then
    echo "PASS: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    failed=$((failed + 1))
  fi
}

# ---- the display ------------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
tab_pid=""
cleanup() {
  [ -z "$tab_pid" ] || kill "$tab_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$openbox_pid" "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export WINEPREFIX="$work/wine-prefix"
wineboot -i </dev/null >"$work/wine.log" 2>&1
wineserver -p </dev/null >>"$work/wine.log" 2>&1 || true

probe() { (cd "$work" && wine "$bin/tab_probe.exe" "$@"); }
wait_window() {  # wait_window TITLE-PATTERN SECONDS: the window's id
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}
menu() {  # menu KEY...: Alt+first key opens a popup, the others pick in it
  local first=$1
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.3
  xdotool key "alt+$first"
  sleep 0.5
  [ $# -eq 0 ] || xdotool key --delay 150 "$@"
}
dismiss_note() {  # the "N tracks read in." box
  wait_window '^Note:$' 20 >/dev/null
  sleep 0.3
  xdotool key Return
  sleep 0.5
}
view_is() {  # view_is FILE: the view holds exactly these bytes
  probe text >"$work/view.txt" && cmp -s "$work/view.txt" "$1"
}

# ---- 1. the song on the command line, and the Tracks menu -------------------
(cd "$work" && exec wine "$bin/tab.exe" song.mid) >"$work/tab.log" 2>&1 &
tab_pid=$!
window=$(wait_window '^QUINTARO for Windows v1.9$' 60)
check "the main window is up" test -n "$window"
dismiss_note
testdata="$source_dir/windows/testdata"
check "the view shows the song as tab shows it on Qt" view_is "$testdata/three_tracks_all.txt"
downs=()
for track in 1 2 3; do
  downs+=(Down)
  menu t "${downs[@]}" Return
  sleep 0.8
  check "Tracks > item $((track + 1)) shows track $track" view_is "$testdata/three_tracks_track$track.txt"
done
menu t Return
sleep 0.8
check "Tracks > All Tracks shows the whole song again" view_is "$testdata/three_tracks_all.txt"

# ---- 2. the real file dialog ------------------------------------------------
blues_name=$(winepath -w "$work/blues.mid" 2>/dev/null)
menu f o
dialog=$(wait_window '^Load Midifile$' 20)
check "File > Open Midifile opens the file dialog" test -n "$dialog"
sleep 0.5
xdotool type --delay 20 "$blues_name"
xdotool key Return
dismiss_note
(cd "$work" && wine "$bin/tabcli.exe" "$blues_name") >"$work/tabcli.txt" || true
# The view ends at the last line of text.
python3 - "$work/tabcli.txt" "$work/expected_view.txt" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read()
while text.endswith(b'\r\n'):
    text = text[:-2]
open(sys.argv[2], 'wb').write(text)
PY
check "the view of blues.mid is tabcli.exe's text for it" view_is "$work/expected_view.txt"

# ---- 3. printing to a file --------------------------------------------------
# A PostScript printer of Wine's driver whose port is a file (a short name:
# the model reads the profile's entry into 80 characters).
printed="$WINEPREFIX/drive_c/quintaro-print.ps"
rm -f "$printed"
check "a printer into a file is installed" \
  probe add-printer "QUINTARO File" "$(winepath -w "$source_dir/tests/windows/quintaro-ps.ppd")" 'C:\quintaro-print.ps'
menu f p
# The printer's own settings dialog (DEVICEMODE) comes first.
if wait_window '^Options$' 20 >/dev/null; then
  sleep 0.5
  xdotool key Return
fi
for _ in $(seq 100); do grep -qs '^%%EOF' "$printed" && break; sleep 0.2; done
check "File > Print Tab prints the view as one page of PostScript" \
  bash -c "grep -q '^%!PS' '$printed' && grep -q '^%%Title: QUINTARO' '$printed' && grep -q '^%%Pages: 1' '$printed'"

# ---- 4. the screenshot ------------------------------------------------------
menu t
sleep 0.8
# The window with the frame of the window manager, and the open menu over it.
frame=$(xwininfo -id "$window" -tree | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p')
geometry=$(xwininfo -id "${frame:-$window}" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
import -window root -crop "$geometry" +repage "$work/tab-windows.png"
xdotool key Escape Escape
check "a screenshot of the window was taken" test -s "$work/tab-windows.png"

# ---- 5. Quit ----------------------------------------------------------------
temp_folder=$(winepath -u "$(cd "$work" && wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)/quintaro
check "the temporary folder of the running tab exists" bash -c "compgen -G '$temp_folder/tab-*' >/dev/null"
menu f q
for _ in $(seq 100); do kill -0 "$tab_pid" 2>/dev/null || break; sleep 0.1; done
check "File > Quit ends tab.exe" bash -c "! kill -0 $tab_pid 2>/dev/null"
tab_pid=""
check "the temporary folder went with it" bash -c "! compgen -G '$temp_folder/tab-*' >/dev/null"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
