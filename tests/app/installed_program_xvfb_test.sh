#!/usr/bin/env bash
# The program installed into a fresh prefix and started from there, with the
# build and source trees out of its sight (empty file systems over both, in a
# mount namespace of its own): no box at start, and every link of the main
# window and of the About box opens a page of the installed data folder. A
# stand-in xdg-open first on the PATH records what is opened.
#   installed_program_xvfb_test.sh BUILD_TREE SOURCE_TREE SHOT_FOLDER
# Run it under xvfb-run.
set -euo pipefail
build="$1" sources="$2" shots="$3"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
open_session vp-installed-test

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"
data="$prefix/share/vantor-plyvex"

mkdir -p "$work/bin" "$work/home" "$shots"
rm -f "$shots"/installed_*.png
cat > "$work/bin/xdg-open" << XDG
#!/bin/sh
printf '%s\n' "\$1" >> "$work/opened.txt"
XDG
chmod +x "$work/bin/xdg-open"
: > "$work/opened.txt"
export PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" VP_REAL_DRIVES=0
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb

start_window_manager

# The trees go out of sight where a mount namespace can be had (as root);
# elsewhere the URLs alone show where the pages came from.
hide=(unshare --mount --propagation private sh -c
  'for tree in "$1" "$2"; do [ -d "$tree" ] && { mount -t tmpfs moved-away "$tree" || exit 97; }; done; shift 2; exec "$@"'
  hide "$build" "$sources")
if ! "${hide[@]}" true 2> /dev/null; then
  echo "cannot hide the build and source trees here: the program runs beside them" >&2
  hide=()
fi
start_program "${hide[@]}" "$prefix/bin/vantor-plyvex"
sleep 1

# A box shows as a window of the program's own besides the main window (and
# the About box while it is open); one at start has the main window's title
# and comes before it.
program_windows() { xdotool search --onlyvisible --pid "$program_pid" 2> /dev/null | wc -l; }
read -r _ _ width _ < <(geometry "$main")
[ "$width" -gt 600 ] && [ "$(program_windows)" = 1 ] || fail "a box at start"
shot "$main" installed_main_window.png

# Clicks a link and waits for the URL it opens.
opened=0
open_link() {  # window x y what
  click "$1" "$2" "$3"
  for _ in $(seq 50); do
    [ "$(wc -l < "$work/opened.txt")" -gt "$opened" ] && break
    sleep 0.1
  done
  [ "$(wc -l < "$work/opened.txt")" -gt "$opened" ] || fail "$4 opened nothing"
  opened=$((opened + 1))
  [ "$(program_windows)" -le 2 ] || fail "$4 showed a box"
}

open_link "$main" 138 605 "Help"
open_link "$main" 225 605 "Home"
open_link "$main" 312 605 "Buy now"
open_link "$main" 412 605 "the offer link"
click "$main" 51 605
about="$(wait_window '^About Vantor Plyvex$')" || fail "the About box did not open"
sleep 0.3
shot "$about" installed_about_box.png
open_link "$about" 45 124 "the About box's home page"
open_link "$about" 165 124 "the About box's order link"
open_link "$about" 285 124 "the About box's support link"
open_link "$about" 82 170 "the About box's first product"
open_link "$about" 82 191 "the About box's second product"
open_link "$about" 82 212 "the About box's third product"
click "$about" 324 257
for _ in $(seq 50); do xdotool search --onlyvisible --name '^About Vantor Plyvex$' > /dev/null 2>&1 || break; sleep 0.1; done

pages=(help/overview.htm help/home.htm help/order.htm help/products.htm help/home.htm help/order.htm
  help/support.htm help/products.htm#tessaly help/products.htm#sonora help/products.htm#clipa)
status=0
n=0
while IFS= read -r url; do
  page="${pages[$n]:-}"
  n=$((n + 1))
  [ "$url" = "file://$data/$page" ] || { echo "link $n opened $url, not file://$data/$page" >&2; status=1; continue; }
  [ -f "$data/${page%%#*}" ] || { echo "link $n opened a page that is missing: $url" >&2; status=1; }
done < "$work/opened.txt"
[ "$n" = "${#pages[@]}" ] || { echo "$n links opened, not ${#pages[@]}" >&2; status=1; }
[ "$status" = 0 ] || fail "the links did not open the installed pages"
echo "screenshots in $shots"
