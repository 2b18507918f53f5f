#!/usr/bin/env bash
# The real program on a virtual X server with a window manager, driven as a
# user drives it: xdotool adds three generated Windows Media files and a
# damaged one through the file dialog, plays and stops the preview, opens
# the About box, and makes a DVD with "Start now", answering the real boxes.
# Screenshots of every window are left in the shot folder and a few of their
# pixels are checked; the DVD-Video folder is checked with libdvdread and lsdvd.
#   program_xvfb_test.sh PROGRAM MAKE_TEST_MEDIA CHECK_DVD_VIDEO SHOT_FOLDER
# Run it under xvfb-run.
set -euo pipefail
program="$1" make_media="$2" check_dvd="$3" shots="$4"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
open_session vp-program-test

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" VP_REAL_DRIVES=0 SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$shots" "$work/clips"
rm -f "$shots"/*.png

# The first file's header states 1.5 s of its 4 s, as some real files do.
"$make_media" "$work/clips/holiday 1.wmv" --size 640x480 --rate 30000/1001 --seconds 4 --stated 1.5 \
  || fail "cannot make the test media"
for n in 2 3; do
  "$make_media" "$work/clips/holiday $n.wmv" --size 640x480 --rate 30000/1001 --seconds $((n + 1)) \
    || fail "cannot make the test media"
done
printf 'This is not a video.\n' > "$work/clips/notes.wmv"

start_window_manager

start_program "$program"

# A damaged file among good ones: the decoder dialog, over the loading note.
add_files "$work/clips/holiday 1.wmv" "$work/clips/notes.wmv" "$work/clips/holiday 2.wmv" "$work/clips/holiday 3.wmv"
decoder="$(wait_window '^Information$')" || fail "no decoder dialog for the damaged file"
sleep 0.3
shot "$decoder" decoder_dialog.png
expect_pixel decoder_dialog.png 4 4 216 222 232 "decoder dialog face"
xdotool windowmove "$decoder" 40 40
sleep 0.3
loading="$(loading_window)" || fail "no loading note while files are added"
shot "$loading" loading_dialog.png
expect_pixel loading_dialog.png 4 4 216 222 232 "loading note face"
click "$decoder" 226 126
for _ in $(seq 100); do loading_window > /dev/null || break; sleep 0.1; done
loading_window > /dev/null && fail "the loading note stayed up"
sleep 0.5
shot "$main" main_window.png
# Row 1 (the second) on its own colour, the thumbnails' frames, "Start now" green.
expect_pixel main_window.png 520 170 242 242 245 "second row"
expect_pixel main_window.png 16 55 70 74 90 "first row's thumbnail frame"
expect_pixel main_window.png 790 604 40 140 60 "Start now"

# Play the first file past its header's 1.5 s: it plays on to its packets'
# end, stops by itself there, and Stop leaves the window answering.
click "$main" 270 51
click "$main" 835 316
sleep 2.5
shot "$main" main_window_playing.png
[ "$(pixel main_window_playing.png 560 30)" != "16,20,32" ] || fail "the preview stopped at the header's length"
wait_pixel "$main" main_window_ended.png 560 30 16 20 32 20 "preview pane background at the file's end"
click "$main" 872 316
sleep 0.5
shot "$main" main_window_stopped.png
expect_pixel main_window_stopped.png 560 30 16 20 32 "preview pane background after Stop"

click "$main" 50 605
about="$(wait_window '^About Vantor Plyvex$')" || fail "the About box did not open: the window stopped answering"
sleep 0.3
shot "$about" about_box.png
expect_pixel about_box.png 4 4 216 222 232 "About box face"
expect_pixel about_box.png 304 254 223 228 236 "About box OK button"
xdotool key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^About Vantor Plyvex$' > /dev/null 2>&1 || break; sleep 0.1; done

# Make the DVD: the progress window while it converts, then the closing box.
click "$main" 828 604
# Each file's transcode shows the window anew; the last shot taken of it
# while it converts is kept.
shown=""
for _ in $(seq 400); do
  progress="$(xdotool search --onlyvisible --name '^Converting ' 2> /dev/null | tail -n 1 || true)"
  if [ -n "$progress" ] && framed "$progress"; then
    shot "$progress" progress_dialog.new.png && mv "$shots/progress_dialog.new.png" "$shots/progress_dialog.png" && shown=1
  elif [ -n "$shown" ] && [ -z "$progress" ]; then
    break
  fi
  sleep 0.05
done
frame_offset[progress_dialog.png]="${frame_offset[progress_dialog.new.png]:-}"
[ -n "$shown" ] || fail "no progress window while converting"
expect_pixel progress_dialog.png 4 4 216 222 232 "progress window face"
dvd="$HOME/VantorPlyvex/DVD Movie"
for _ in $(seq 1200); do
  [ "$(xdotool search --onlyvisible --name '^Vantor Plyvex$' 2> /dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
[ -f "$dvd/VIDEO_TS/VIDEO_TS.IFO" ] || fail "the run wrote no DVD-Video folder"
sleep 0.3
import -window root "$shots/run_finished.png"
xdotool key Return
sleep 0.5

"$check_dvd" "$dvd" > "$work/check.log" 2>&1 || { cat "$work/check.log"; fail "check_dvd_video refused the folder"; }
lsdvd -x "$dvd" > "$work/lsdvd.log" 2>&1 || { cat "$work/lsdvd.log"; fail "lsdvd refused the folder"; }
titles="$(grep -c '^Title:' "$work/lsdvd.log" || true)"
[ "$titles" = 3 ] || { cat "$work/lsdvd.log"; fail "lsdvd lists $titles titles, not 3"; }

# The close box ends the program and keeps the settings.
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2> /dev/null && fail "the close box did not end the program"
wait "$program_pid" || fail "the program ended with status $?"
[ -f "$XDG_CONFIG_HOME/vantor-plyvex/Settings.ini" ] || fail "no Settings.ini after closing"
echo "screenshots in $shots"
