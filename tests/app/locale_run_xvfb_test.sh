#!/usr/bin/env bash
# The whole run at the window under locales whose decimal mark is a comma:
# files through the picker, "Start now", the boxes answered and a burn to a
# virtual recorder, under C, de_DE.UTF-8 and ru_RU.UTF-8. Each disc must be
# the one made under C: the same titles and lengths (lsdvd), and whole
# (check_dvd_video). A locale that the system has not got is made with
# localedef in the work folder; one that cannot be made is skipped with a
# message.
#   locale_run_xvfb_test.sh PROGRAM MAKE_TEST_MEDIA CHECK_DVD_VIDEO SHOT_FOLDER
# Run it under xvfb-run.
set -euo pipefail
program="$1" make_media="$2" check_dvd="$3" shots="$4"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
open_session vp-program-test

export VP_REAL_DRIVES=0 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
mkdir -p "$shots" "$work/clips"
rm -f "$shots"/*.png
# Lengths with decimals, at the NTSC rate of the source.
"$make_media" "$work/clips/first clip.wmv" --size 320x240 --rate 30000/1001 --seconds 2.5 || fail "cannot make the test media"
"$make_media" "$work/clips/second.wmv" --size 320x240 --rate 30000/1001 --seconds 3.3 || fail "cannot make the test media"

start_window_manager

# One whole run under the locale; the disc's listing goes to $work/NAME.titles.
run_under() {
  local name="$1"
  export HOME="$work/home-$name" XDG_CONFIG_HOME="$work/home-$name/.config" VP_VIRTUAL_RECORDERS="$work/drives-$name"
  mkdir -p "$HOME" "$VP_VIRTUAL_RECORDERS"
  printf '[Drive]\nVendor=VPLYVEX\nProduct=VIRTUAL DVD-RW\nWrite=DVD-R,DVD-RW\nTrackAtOnce=1\n[Media]\nCurrent=0\nMedium0=DVD-RW,2298496,1,0,0\n' \
    > "$VP_VIRTUAL_RECORDERS/writer.drive"
  LANG="$name" LC_ALL="$name" start_program "$program"
  add_files "$work/clips/first clip.wmv" "$work/clips/second.wmv"
  wait_listed 1
  shot "$main" "listed_$name.png"
  click "$main" 457 529  # burn to the disc
  click "$main" 828 604
  local box
  box="$(wait_box 1800)" || fail "$name: the run did not end"
  sleep 0.3
  shot "$box" "finished_$name.png"
  press_box_button "$box" 1
  local image="$VP_VIRTUAL_RECORDERS/writer.img"
  [ -s "$image" ] || fail "$name: nothing was burned; see finished_$name.png"
  "$check_dvd" "$image" > "$work/check.log" 2>&1 || { cat "$work/check.log"; fail "$name: check_dvd_video refused the disc"; }
  lsdvd "$image" 2> /dev/null | grep '^Title:' > "$work/$name.titles" || fail "$name: lsdvd lists no title"
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
  for _ in $(seq 100); do kill -0 "$program_pid" 2> /dev/null || break; sleep 0.1; done
  wait "$program_pid" || fail "$name: the program ended with status $?"
}

run_under C
[ "$(wc -l < "$work/C.titles")" = 2 ] || { cat "$work/C.titles"; fail "the disc made under C has not two titles"; }
for name in de_DE.UTF-8 ru_RU.UTF-8; do
  if ! make_locale "$name"; then
    echo "skipped $name: the locale is not there and localedef cannot make it (install the locales package)"
    continue
  fi
  run_under "$name"
  diff "$work/C.titles" "$work/$name.titles" || fail "the disc made under $name differs from the one made under C"
done
cat "$work/C.titles"
echo "screenshots in $shots"
