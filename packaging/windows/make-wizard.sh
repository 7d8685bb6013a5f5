#!/usr/bin/env bash
# Regenerates packaging/windows/wizard.bmp, the picture down the left of the installer's welcome and
# finish pages (164 x 314, the size NSIS's Modern UI lays out): the product mark on its own green.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert. Run after changing the mark and
# commit the .bmp with it.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rsvg-convert --width 164 --height 164 --format png web/assets/logo.svg -o "$work/mark.png"
# The mark's own background is this green, so only the receipt stands out on the panel.
convert -size 164x314 'xc:#0D6E63' "$work/mark.png" -geometry +0+52 -composite \
  -alpha off -type TrueColor BMP3:packaging/windows/wizard.bmp
file packaging/windows/wizard.bmp
