# What the tests that drive the real program on a virtual X server share:
# the scratch folder, the failure report, the window manager, finding,
# shooting and clicking windows, pixels of the shots, adding files, message
# boxes and locales. The sourcing script sets shots (the folder of the
# screenshots) and writes the program's output to program.log of the
# scratch folder.

# Makes the scratch folder work (named after $1) and ends every process
# added to pids and removes the folder when the script ends.
open_session() {
  work="$(mktemp -d "/tmp/$1.XXXXXX")"
  pids=()
  trap close_session EXIT
}
close_session() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  # A file system a test mounted in the work folder goes first.
  for mounted in $(awk -v w="$work/" 'index($2, w) == 1 {print $2}' /proc/mounts); do umount -l "$mounted"; done
  rm -rf "$work"
}

fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/program.log" ] && tail -n 30 "$work/program.log" >&2
  xwininfo -root -tree 2> /dev/null | grep -v "has no name" | head -n 20 >&2
  import -window root "$shots/failure.png" 2> /dev/null || true
  exit 1
}

# Starts the program (the command line given) with its output in
# program.log; sets program_pid, and main to its main window once that shows.
start_program() {
  "$@" > "$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  main="$(wait_window '^Vantor Plyvex$')" || {
    kill -0 "$program_pid" 2> /dev/null || { wait "$program_pid"; fail "the program ended at start with status $?"; }
    fail "the main window did not open"
  }
  sleep 0.5
}

# Starts openbox; the window manager must own the screen before the program
# maps its window. On a loaded machine the server may not take connections
# yet when the script starts: openbox then ends at once and is started again.
start_window_manager() {
  local wm
  for _ in 1 2 3; do
    for _ in $(seq 100); do xprop -root > /dev/null 2>&1 && break; sleep 0.1; done
    openbox --sm-disable > "$work/openbox.log" 2>&1 &
    wm=$!
    pids+=("$wm")
    for _ in $(seq 600); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
      kill -0 "$wm" 2> /dev/null || break
      sleep 0.1
    done
  done
  fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Waits for a visible window whose title matches; prints its id.
wait_window() {
  local id
  for _ in $(seq 600); do
    id="$(xdotool search --onlyvisible --name "$1" 2> /dev/null | tail -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# The client area of a window: X Y WIDTH HEIGHT on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                           /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# The window with its frame as the window manager draws it.
shot() {
  local x y w h left right top bottom
  read -r x y w h < <(geometry "$1")
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage "$shots/$2"
  frame_offset[$2]="$left $top"
}
# Whether the window manager has framed the window yet.
framed() {
  xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | grep -qv '= 0, 0, 0, 0'
}
# Clicks at a point of a window's client area.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
# The colour at a point of a shot's client area, as "r,g,b".
declare -A frame_offset
pixel() {
  local left top
  read -r left top <<< "${frame_offset[$1]}"
  convert-im6.q16 "$shots/$1" -crop "1x1+$((left + $2))+$((top + $3))" +repage -depth 8 txt:- | tail -n 1 |
    sed 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/'
}
# Whether the colour at a point of a shot is within 16 of r g b.
pixel_near() {  # shot x y r g b
  local got r g b
  got="$(pixel "$1" "$2" "$3")"
  IFS=, read -r r g b <<< "$got"
  for pair in "$r:$4" "$g:$5" "$b:$6"; do
    local d=$(( ${pair%%:*} - ${pair##*:} ))
    [ "${d#-}" -le 16 ] || return 1
  done
}
expect_pixel() {  # shot x y r g b what
  pixel_near "$@" || fail "$7: pixel ($2,$3) of $1 is $(pixel "$1" "$2" "$3"), expected $4,$5,$6"
}
# Shoots the window every half second until the point has the colour, for
# at most the seconds given; a loaded machine plays and draws late.
wait_pixel() {  # window shot x y r g b seconds what
  local i
  for i in $(seq $((2 * $8))); do
    shot "$1" "$2"
    pixel_near "$2" "$3" "$4" "$5" "$6" "$7" && return 0
    sleep 0.5
  done
  expect_pixel "$2" "$3" "$4" "$5" "$6" "$7" "$9"
}
# Adds files through the add button and the file dialog's name field.
add_files() {
  click "$main" 28 375
  local picker
  picker="$(wait_window '^Open$|Files')" || fail "no file dialog"
  xdotool windowactivate --sync "$picker" > /dev/null 2>&1 || true
  local names=""
  for f in "$@"; do names+="\"$f\" "; done
  xdotool type --delay 2 "$names"
  xdotool key Return
}
# Waits until row $1 of the list (0 the first; by default 0) shows its
# thumbnail's frame.
wait_listed() {
  wait_pixel "$main" listed.png 16 $((55 + 82 * ${1:-0})) 70 74 90 30 "row ${1:-0} was not listed"
}
# The loading note: the program's captionless window of its size.
loading_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$program_pid" 2> /dev/null); do
    read -r _ _ w h < <(geometry "$id")
    [ "$w" = 214 ] && [ "$h" = 35 ] && { echo "$id"; return 0; }
  done
  return 1
}
# A message box of the program: a visible window titled like the main
# window but not it. Prints its id.
wait_box() {
  local id
  for _ in $(seq "${1:-600}"); do
    for id in $(xdotool search --onlyvisible --name '^Vantor Plyvex$' 2> /dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Clicks a message box's button, counted from the right (1 the rightmost),
# and waits for the box to go.
press_box_button() {
  local w h
  read -r _ _ w h < <(geometry "$1")
  click "$1" $((w - 50 - ($2 - 1) * 88)) $((h - 24))
  for _ in $(seq 50); do xwininfo -id "$1" 2> /dev/null | grep -q IsViewable || return 0; sleep 0.1; done
  fail "the box $1 did not close"
}
# Makes the locale (such as de_DE.UTF-8) with localedef in the work folder
# when the system has none, and sets LOCPATH for it; false when impossible.
make_locale() {
  local name="$1" folder="$work/locales/$1"
  [ "$(LC_ALL="$name" locale decimal_point 2> /dev/null)" = "," ] && return 0
  mkdir -p "$folder"
  localedef -i "${name%%.*}" -f "${name#*.}" "$folder/$name" > /dev/null 2>&1 || return 1
  export LOCPATH="$folder${LOCPATH:+:$LOCPATH}"
  [ "$(LC_ALL="$name" locale decimal_point 2> /dev/null)" = "," ]
}
