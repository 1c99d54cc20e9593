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
# names the source tree. Each part is a named step (steps.sh): an
# unexpected end says which, with the tools' error output.
set -Eeuo pipefail
bin=$1 songs=$2 work=$3
source_dir=${QUINTARO_SOURCE_DIR:?}
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work"
mkdir -p "$work"
source "$here/steps.sh"

display_pid="" openbox_pid="" tab_pid=""
cleanup() {
  [ -z "$tab_pid" ] || kill "$tab_pid" 2>/dev/null || true
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  kill $openbox_pid $display_pid 2>/dev/null || true
}
steps_begin "$work/steps.log" cleanup

step "make the test songs"
"$songs" "$work"
cp "$source_dir/examples/blues.mid" "$work/blues.mid"

# ---- the display ------------------------------------------------------------
step "start the display and its window manager"
start_display "$work" 1024x768x24
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# openbox marks the root window once it manages the display.
wait_until 30 "openbox to manage the display" \
  bash -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"

step "make the Wine prefix"
export WINEPREFIX="$work/wine-prefix"
wineboot -i </dev/null >"$work/wine.log" 2>&1
wineserver -p </dev/null >>"$work/wine.log" 2>&1 || true

probe() { (cd "$work" && wine "$bin/tab_probe.exe" "$@"); }
# A menu under Wine: a window of the program's class without a name.
menu_name='^$' menu_search=(--class '^tab\.exe$')

dismiss_note() {  # the "N tracks read in." box
  local note
  note=$(wait_window '^Note:$' 30)
  activate "$note"
  xdotool key Return
  wait_no_window '^Note:$' 20
}
view_is() {  # view_is FILE: the view holds exactly these bytes
  probe text >"$work/view.txt" && cmp -s "$work/view.txt" "$1"
}

# ---- 1. the song on the command line, and the Tracks menu -------------------
step "start tab.exe with the song"
(cd "$work" && exec wine "$bin/tab.exe" song.mid) >"$work/tab.log" 2>&1 &
tab_pid=$!
window=$(wait_window '^QUINTARO for Windows v1.9$' 60)
check "the main window is up" test -n "$window"
dismiss_note
testdata="$source_dir/windows/testdata"
check_soon "the view shows the song as tab shows it on Qt" 20 view_is "$testdata/three_tracks_all.txt"
downs=()
for track in 1 2 3; do
  step "Tracks > item $((track + 1))"
  downs+=(Down)
  menu "$window" t "${downs[@]}" Return
  check_soon "Tracks > item $((track + 1)) shows track $track" 20 view_is "$testdata/three_tracks_track$track.txt"
done
step "Tracks > All Tracks"
menu "$window" t Return
check_soon "Tracks > All Tracks shows the whole song again" 20 view_is "$testdata/three_tracks_all.txt"

# ---- 2. the real file dialog ------------------------------------------------
step "File > Open Midifile"
blues_name=$(winepath -w "$work/blues.mid")
menu "$window" f o
dialog=$(wait_window '^Load Midifile$' 30)
check "File > Open Midifile opens the file dialog" test -n "$dialog"
activate "$dialog"
xdotool type --delay 20 "$blues_name"
xdotool key Return
# The dialog's windows go while the file is read: the searches for the
# note box meet them.
dismiss_note
step "tabcli.exe's text of the same file"
(cd "$work" && wine "$bin/tabcli.exe" "$blues_name") >"$work/tabcli.txt" || true
# The view ends at the last line of text.
python3 - "$work/tabcli.txt" "$work/expected_view.txt" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read()
while text.endswith(b'\r\n'):
    text = text[:-2]
open(sys.argv[2], 'wb').write(text)
PY
check_soon "the view of blues.mid is tabcli.exe's text for it" 20 view_is "$work/expected_view.txt"

# ---- 3. printing to a file --------------------------------------------------
# A PostScript printer of Wine's driver whose port is a file (a short name:
# the model reads the profile's entry into 80 characters).
step "File > Print Tab"
printed="$WINEPREFIX/drive_c/quintaro-print.ps"
rm -f "$printed"
check "a printer into a file is installed" \
  probe add-printer "QUINTARO File" "$(winepath -w "$source_dir/tests/windows/quintaro-ps.ppd")" 'C:\quintaro-print.ps'
menu "$window" f p
# The printer's own settings dialog (DEVICEMODE) comes first.
if options=$(wait_window '^Options$' 30); then
  activate "$options"
  xdotool key Return
  wait_no_window '^Options$' 20
fi
check_soon "File > Print Tab prints the view as one page of PostScript" 60 \
  bash -c "grep -qs '^%%EOF' '$printed' && grep -q '^%!PS' '$printed' && grep -q '^%%Title: QUINTARO' '$printed' && grep -q '^%%Pages: 1' '$printed'"

# ---- 4. the screenshot ------------------------------------------------------
step "the screenshot with the Tracks menu open"
menu "$window" t
# The window with the frame of the window manager, and the open menu over it.
frame=$(xwininfo -id "$window" -tree | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p')
geometry=$(xwininfo -id "${frame:-$window}" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
import -window root -crop "$geometry" +repage "$work/tab-windows.png"
xdotool key Escape Escape
wait_no_menu 20
check "a screenshot of the window was taken" test -s "$work/tab-windows.png"

# ---- 5. Quit ----------------------------------------------------------------
step "File > Quit"
temp_folder=$(winepath -u "$(cd "$work" && wine cmd /c echo %TEMP% | tr -d '\r')")/quintaro
check "the temporary folder of the running tab exists" bash -c "compgen -G '$temp_folder/tab-*' >/dev/null"
menu "$window" f q
check_soon "File > Quit ends tab.exe" 30 bash -c "! kill -0 $tab_pid 2>/dev/null"
tab_pid=""
check "the temporary folder went with it" bash -c "! compgen -G '$temp_folder/tab-*' >/dev/null"

steps_verdict
