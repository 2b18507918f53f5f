#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" build test
tree="$root/build/release"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$tree" -j "$(nproc)" --target vantor-plyvex
exec "$tree/app/vantor-plyvex"
