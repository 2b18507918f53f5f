#!/usr/bin/env bash
# Installs the Debian packages listed in the given deps/ lists that are not
# installed yet. Usage: scripts/install-deps.sh build [test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

wanted=()
for list in "$@"; do
  for file in "$root"/deps/"$list".txt "$root"/deps/"$list"-*.txt; do
    [ -f "$file" ] || continue
    while read -r package _; do
      case "$package" in ''|'#'*) continue ;; esac
      wanted+=("$package")
    done < "$file"
  done
done

missing=()
for package in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
