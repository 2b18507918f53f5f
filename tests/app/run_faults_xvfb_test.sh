#!/usr/bin/env bash
# The real program on a virtual X server, driven through the ways users'
# machines break a run: a Windows Media file cut inside its first packet, a
# source deleted after it was listed, a working folder on a full disk, a
# transcode and a burn cancelled half-way, and a Return key left down by the
# client that answered a box. Screenshots of each box and window are left in
# the shot folder; the boxes' texts are checked there by eye (the offscreen
# run tests check the same texts in full).
#   run_faults_xvfb_test.sh PROGRAM MAKE_TEST_MEDIA CHECK_DVD_VIDEO SHOT_FOLDER
# Run it under xvfb-run; the full disk (a tmpfs) needs root and is skipped
# without.
set -euo pipefail
program="$1" make_media="$2" check_dvd="$3" shots="$4"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
open_session vp-program-test

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" VP_REAL_DRIVES=0 SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=xcb VP_VIRTUAL_RECORDERS="$work/drives"
mkdir -p "$HOME" "$shots" "$work/clips" "$work/drives"
rm -f "$shots"/*.png
folder="$HOME/VantorPlyvex"
dvd="$folder/DVD Movie"

"$make_media" "$work/clips/short.wmv" --size 176x144 --seconds 2 || fail "cannot make the test media"
"$make_media" "$work/clips/long.wmv" --size 640x480 --seconds 90 || fail "cannot make the test media"
"$make_media" "$work/clips/large.wmv" --size 640x480 --seconds 1 || fail "cannot make the test media"
head -c 3000 "$work/clips/large.wmv" > "$work/clips/cut.wmv"
cp "$work/clips/short.wmv" "$work/clips/gone.wmv"
# A recorder that writes 256 KB a second, so that a burn can be cancelled on
# its way.
cat > "$work/drives/writer.drive" << 'DRIVE'
[Drive]
Vendor=VPLYVEX
Product=VIRTUAL DVD-RW
Write=DVD-R,DVD-RW,DVD+R,DVD+RW
TrackAtOnce=1
UnderrunProtection=1
Throttle=262144
[Media]
Current=0
Medium0=DVD-RW,2298496,1,0,0
DRIVE

start_window_manager
start_program "$program"

# Positions in the main window's client area.
list_row() { click "$main" 270 51; }
delete_row() { click "$main" 69 375; }
start_now() { click "$main" 828 604; }
burn_box() { click "$main" 457 529; }
set_folder() {
  xdotool mousemove --window "$main" 204 541 click 1
  xdotool key --window "$main" ctrl+a
  xdotool type --delay 2 "$1"
}
# The intermediates left in a folder.
intermediates() { find "$1" -maxdepth 1 \( -name '*.m2v' -o -name '*.ac3' -o -name '*.vob' \) -printf '%f\n'; }
# Waits for a window whose title begins so, then for it to be framed.
wait_framed() {
  local id
  id="$(wait_window "$1")" || return 1
  for _ in $(seq 50); do framed "$id" && break; sleep 0.1; done
  echo "$id"
}

# 1. A file cut inside its first packet: the decoder dialog, and no row.
add_files "$work/clips/cut.wmv"
decoder="$(wait_window '^Information$')" || fail "no decoder dialog for the cut file"
sleep 0.3
shot "$decoder" cut_file_decoder_dialog.png
click "$decoder" 226 126
sleep 1
shot "$main" cut_file_no_row.png
[ "$(pixel cut_file_no_row.png 16 55)" != "70,74,90" ] || fail "the cut file was listed"

# 2. A source deleted after it was listed: the box says it cannot be found.
add_files "$work/clips/gone.wmv"
wait_listed
rm "$work/clips/gone.wmv"
start_now
box="$(wait_box)" || fail "no box for the deleted source"
sleep 0.3
shot "$box" gone_source_box.png
press_box_button "$box" 1
list_row
delete_row
sleep 0.5

# 3. A full disk: the box carries the stage's reason.
mkdir -p "$work/disk"
if mount -t tmpfs -o size=600k tmpfs "$work/disk" 2> /dev/null; then
  add_files "$work/clips/short.wmv"
  wait_listed
  set_folder "$work/disk"
  start_now
  question="$(wait_box)" || fail "no free-space question"
  press_box_button "$question" 2  # Yes
  box="$(wait_box 1200)" || fail "no failure box on the full disk"
  sleep 0.3
  shot "$box" full_disk_box.png
  press_box_button "$box" 1
  umount -l "$work/disk"
  set_folder "$folder"
  list_row
  delete_row
else
  echo "skipped the full disk: no tmpfs can be mounted here (run as root)"
fi

# 4. A transcode cancelled half-way leaves no half-written output.
add_files "$work/clips/long.wmv"
wait_listed
start_now
progress="$(wait_framed '^Converting ')" || fail "no progress window"
sleep 1.5
shot "$progress" transcode_cancelled_progress.png
xdotool windowactivate --sync "$progress" key --clearmodifiers alt+F4
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Converting ' > /dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Converting ' > /dev/null 2>&1 && fail "the transcode was not cancelled"
wait_box 20 > /dev/null && fail "a box came up after the cancel"
[ -e "$dvd/VIDEO_TS/VIDEO_TS.IFO" ] && fail "the run went on after the cancel"
left="$(intermediates "$folder")"
[ -z "$left" ] || fail "the cancelled transcode left: $left"

# 5. A burn cancelled on its way keeps the DVD-Video folder and no intermediate.
list_row
delete_row
add_files "$work/clips/short.wmv"
wait_listed
burn_box
start_now
burning="$(wait_framed '^Burning Disc')" || fail "no burn progress window"
# About a fifth of the disc's 1.1 MB.
for _ in $(seq 100); do [ "$(stat -c %s "$work/drives/writer.img" 2> /dev/null || echo 0)" -gt 320000 ] && break; sleep 0.1; done
shot "$burning" burn_cancelled_progress.png
xdotool windowactivate --sync "$burning" key --clearmodifiers alt+F4
box="$(wait_box 300)" || fail "no box after the cancelled burn"
sleep 0.3
shot "$box" burn_cancelled_box.png
press_box_button "$box" 1
"$check_dvd" "$dvd" > "$work/check.log" 2>&1 || { cat "$work/check.log"; fail "the kept DVD-Video folder is not whole"; }
left="$(intermediates "$folder")"
[ -z "$left" ] || fail "the cancelled burn left: $left"
burn_box

# 6. A box answered with "xdotool key --window BOX Return": xdotool presses
# Return through XTest while the box has the focus, the box closes on the
# press and the release goes nowhere, so the key stays down and repeats.
rm -rf "$dvd"
start_now
box="$(wait_box 1200)" || fail "no box at the end of the run"
sleep 0.3
shot "$box" first_run_finished.png
[ -f "$dvd/VIDEO_TS/VTS_01_0.IFO" ] || fail "the first run wrote no DVD-Video folder"
xdotool key --window "$box" Return 2> /dev/null || true
sleep 1
: > "$work/program.log"
start_now
question="$(wait_box 100)" || fail "the question about the old DVD files was not shown"
sleep 1.5
xwininfo -id "$question" 2> /dev/null | grep -q IsViewable || fail "the question answered itself"
shot "$question" held_return_question.png
[ -f "$dvd/VIDEO_TS/VTS_01_0.IFO" ] || fail "the old DVD files went before the question was answered"
press_box_button "$question" 2  # OK
box="$(wait_box 1200)" || fail "the second run did not end"
sleep 1.5
shot "$box" held_return_finished.png
grep -q "Stop conversion" "$work/program.log" && fail "the held key stopped the transcode"
"$check_dvd" "$dvd" > "$work/check.log" 2>&1 || { cat "$work/check.log"; fail "the second run's DVD-Video folder is not whole"; }
press_box_button "$box" 1
xdotool keyup Return

xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.1; done
wait "$program_pid" || fail "the program ended with status $?"
echo "screenshots in $shots"
