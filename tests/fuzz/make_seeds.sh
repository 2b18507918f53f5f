#!/usr/bin/env bash
# Makes a corpus folder for each fuzz target: small pictures of each format
# written by ImageMagick and libtiff's tools, playlists, and the stored
# drawings, pictures and metafiles of make_fuzz_seeds.
# Usage: tests/fuzz/make_seeds.sh FUZZ_BUILD_DIR [CORPUS_DIR]
set -euo pipefail
build="$1"
out="${2:-corpus}"
im=convert-im6.q16
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for target in bmp gif jpeg png ico tiff tga pcx wbmp asx; do mkdir -p "$out/$target"; done
"$build/tests/fuzz/make_fuzz_seeds" "$out"

# Colour, and colour with an alpha ramp from left to right.
$im rose: -resize 24x16! "$work/rgb.ppm"
$im "$work/rgb.ppm" \( +clone -fx 'i/w' \) -alpha off -compose copy_opacity -composite "$work/rgba.pam"

# Each line: ImageMagick's coder (whose folder is the target's, less any
# variant digit), file name, options joined by "|" ("-" for none) and the
# source (rgb or rgba).
declare -A sources=([rgb]="$work/rgb.ppm" [rgba]="$work/rgba.pam")
while read -r coder name options source; do
  folder="${coder%[0-9]}"
  args=()
  [ "$options" = "-" ] || IFS='|' read -r -a args <<< "$options"
  $im "${sources[$source]}" "${args[@]}" "${coder^^}:$out/$folder/$name"
done <<'LIST'
bmp rgb.bmp - rgb
bmp palette4.bmp -colors|16|-type|Palette rgb
bmp rle8.bmp -colors|200|-type|Palette|-compress|RLE rgb
bmp mono.bmp -monochrome rgb
bmp2 os2.bmp - rgb
bmp alpha.bmp - rgba
jpeg baseline.jpg -quality|80 rgb
jpeg progressive.jpg -interlace|JPEG rgb
jpeg grey.jpg -colorspace|gray rgb
jpeg cmyk.jpg -colorspace|CMYK rgb
jpeg subsampled.jpg -sampling-factor|2x2 rgb
png rgb.png - rgb
png8 palette.png -colors|20 rgb
png grey16.png -colorspace|gray|-depth|16 rgb
png interlaced.png -interlace|PNG rgba
png alpha.png - rgba
png grey-alpha.png -colorspace|gray rgba
ico small.ico -resize|16x16 rgba
ico sizes.ico -define|icon:auto-resize=16,32 rgb
tga rgb.tga - rgb
tga rle.tga -compress|RLE rgb
tga palette.tga -colors|30|-type|Palette rgb
tga alpha.tga - rgba
pcx rgb.pcx - rgb
pcx palette.pcx -colors|40|-type|Palette rgb
pcx mono.pcx -monochrome rgb
wbmp mono.wbmp - rgb
tiff lzw.tif -compress|LZW rgb
tiff palette.tif -colors|12|-type|Palette|-depth|4 rgb
tiff g4.tif -monochrome|-compress|Group4 rgb
tiff planar.tif -interlace|Plane rgb
tiff jpeg.tif -compress|JPEG rgb
tiff cmyk.tif -colorspace|CMYK rgb
tiff grey16.tif -colorspace|gray|-depth|16 rgb
tiff alpha.tif - rgba
LIST

# Tiled TIFF: 16-bit grey and colour.
tiffcp -t -w 16 -l 16 "$out/tiff/grey16.tif" "$out/tiff/grey16-tiles.tif"
tiffcp -c none -t -w 32 -l 16 "$out/tiff/lzw.tif" "$out/tiff/rgb-tiles.tif"

# GIF: the first byte of an input chooses the frame. Frames laid over the
# ones before (dispose none), with their own tables or the global one, and
# transparent pixels.
$im "$work/rgb.ppm" -colors 30 "$work/still.gif"
$im "$work/rgb.ppm" -colors 30 -interlace GIF "$work/interlaced.gif"
$im -dispose none "$work/rgba.pam" -page +3+2 \( "$work/rgb.ppm" -resize 12x8! \) \
  -page +8+4 \( "$work/rgba.pam" -resize 10x10! -negate \) "$work/kept.gif"
$im -dispose none "$work/rgba.pam" -page +5+3 \( "$work/rgb.ppm" -resize 12x8! -flip \) +map "$work/shared.gif"
$im -dispose background "$work/rgba.pam" \( "$work/rgb.ppm" -flop \) "$work/cleared.gif"
while read -r gif frames; do
  for ((frame = 0; frame < frames; ++frame)); do
    { printf "\\x0$frame"; cat "$work/$gif.gif"; } > "$out/gif/$gif-$frame"
  done
done <<'LIST'
still 1
interlaced 1
kept 3
shared 2
cleared 2
LIST

printf '<asx version="3.0"><entry><ref href="a.wmv"/></entry><entry><REF HREF = "b c.asf" /></entry></asx>\n' \
  > "$out/asx/two.asx"
printf '<ASX><Entry><Ref href="file:///x/y.wmv"></Ref><ref href=""/></Entry></ASX>' > "$out/asx/odd.asx"
