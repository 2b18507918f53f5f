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
