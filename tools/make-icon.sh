#!/usr/bin/env bash
# Regenerates app/resources/tillwright.ico from the product mark (web/assets/logo.svg): one PNG
# entry for each size Windows asks for (taskbar, title bar, Explorer views up to 256 px).
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils). Run after changing the mark and commit
# the .ico with it.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(16 20 24 32 40 48 64 128 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=()
for s in "${sizes[@]}"; do
  rsvg-convert --width "$s" --height "$s" --format png web/assets/logo.svg -o "$work/$s.png"
  args+=(--raw="$work/$s.png")
done
icotool --create --output="$work/tillwright.ico" "${args[@]}"
mv "$work/tillwright.ico" app/resources/tillwright.ico
icotool --list app/resources/tillwright.ico
