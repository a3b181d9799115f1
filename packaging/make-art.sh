#!/usr/bin/env bash
# Makes every icon and picture of the product from its one vector source,
# packaging/art/zandrel-notes-icon.svg, into OUTDIR:
#   zandrel-notes.ico   16, 20, 24, 32, 40, 48, 64 and 256 pixels: the
#                       installer, the uninstaller and the bridge
#   app-icon.ico        16, 32, 48 and 256 pixels: zandrelnotes.exe's icon
#                       group 101
#   icon.png            256 pixels: the MCP Bundle's icon
#   wizard.bmp          164 x 314: the wizard's welcome and finish pages
#   header.bmp          150 x 57: the wizard's other pages
# Every icon image is 32 bits with alpha, uncompressed (as Windows reads
# icon resources of any size).
#
#   packaging/make-art.sh OUTDIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source="$here/art/zandrel-notes-icon.svg"
out="$1"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

png() { rsvg-convert --width "$1" --height "$1" "$source" --output "$work/$1.png"; }
for size in 16 20 24 32 40 48 64 128 256; do png "$size"; done
icotool --create --output "$out/zandrel-notes.ico" "$work"/{16,20,24,32,40,48,64,256}.png
icotool --create --output "$out/app-icon.ico" "$work"/{16,32,48,256}.png
cp "$work/256.png" "$out/icon.png"

# The pictures: the icon on white, with the product's blue beside it.
convert -size 164x314 xc:white -fill '#2F6DB5' -draw 'rectangle 0,0 163,8' \
  "$work/128.png" -geometry +18+60 -composite -type TrueColor BMP3:"$out/wizard.bmp"
convert -size 150x57 xc:white "$work/48.png" -geometry +96+4 -composite \
  -type TrueColor BMP3:"$out/header.bmp"
