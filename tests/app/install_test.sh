#!/usr/bin/env bash
# Installs the build into a private prefix and checks what a desktop needs:
# the program, its data beside its pictures, the help, a valid menu entry and
# its icon.
#   install_test.sh BUILD_TREE
set -euo pipefail
prefix="$(mktemp -d /tmp/vp-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
status=0
for file in bin/vantor-plyvex share/applications/vantor-plyvex.desktop \
    share/icons/hicolor/scalable/apps/vantor-plyvex.svg share/vantor-plyvex/link.ini \
    share/vantor-plyvex/Version.ini share/vantor-plyvex/xpsteel.smf share/vantor-plyvex/help/overview.htm \
    share/vantor-plyvex/help/formats.htm share/vantor-plyvex/resources/back.bmp \
    share/vantor-plyvex/resources/DefaulImage.bmp share/vantor-plyvex/resources/ScreenBackground.bmp \
    share/vantor-plyvex/resources/128.ico; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; status=1; }
done
# The pictures' folder holds pictures only.
if find "$prefix/share/vantor-plyvex/resources" -name '*.ini' | grep -q .; then
  echo "data files among the pictures" >&2; status=1
fi
desktop-file-validate "$prefix/share/applications/vantor-plyvex.desktop" || status=1
grep -qx 'Icon=vantor-plyvex' "$prefix/share/applications/vantor-plyvex.desktop" || status=1
# Every link names a page that is installed.
while IFS='=' read -r key page; do
  [ -f "$prefix/share/vantor-plyvex/${page%%#*}" ] || { echo "$key names a missing page: $page" >&2; status=1; }
done < <(grep -E '^[^;[].*=' "$prefix/share/vantor-plyvex/link.ini")
exit $status
