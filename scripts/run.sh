#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" build test
tree="$root/build/release"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$tree" -j "$(nproc)"

# Until the main window exists, show the road so far on a generated sample.
out="${VP_OUT:-$HOME/VantorPlyvex}"
mkdir -p "$out"
"$tree/tests/support/make_test_media" "$out/sample.wmv" --size 640x480 --rate 30000/1001 --seconds 10
echo "Generated a sample Windows Media file: $out/sample.wmv"

# Transcode it as a PAL, 16:9 run of the application does.
"$tree/tools/m2v" -t 10.00 -ss 0.00 -i "$out/sample.wmv" -s 720X576 -r 25.000000 -g 15 -b 3000 \
  -aspect 16:9 -t 10.00 -ss 0.00 "$out/sample.m2v" -ar 48000 -ab 224 "$out/sample.ac3" 2> "$out/m2v.log"
echo "Transcoded it to DVD MPEG-2 video $out/sample.m2v and AC-3 audio $out/sample.ac3 (log: $out/m2v.log)"

# Multiplex the pair into a DVD program stream as the run's VOB stage does.
"$tree/tools/mux" -f 8 -o "$out/sample.vob" "$out/sample.m2v" "$out/sample.ac3" 2> "$out/mux.log"
echo "Multiplexed them into the DVD program stream $out/sample.vob (log: $out/mux.log)"
