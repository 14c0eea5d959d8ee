#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Checks the icons made by tools/icongen: each PNG decodes (ImageMagick) at
# its nominal size with an alpha channel and transparent corners, and the
# SVG, drawn by librsvg, matches the 64-pixel PNG.
set -euo pipefail
icons=${1:?icon folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for s in 16 22 24 32 48 64 128 256; do
  png="$icons/hicolor/${s}x${s}/apps/skydroppers.png"
  [ "$(identify -format '%wx%h %[channels]' "$png")" = "${s}x${s} srgba" ] || fail "$png: $(identify -format '%wx%h %[channels]' "$png")"
  [ "$(convert "$png" -format '%[fx:int(p{0,0}.a*255)]' info:)" = 0 ] || fail "$png: corner not transparent"
  [ "$(convert "$png" -format '%[fx:int(p{'$((s / 2))','$((s / 2))'}.a*255)]' info:)" = 255 ] || fail "$png: centre not opaque"
done
svg="$icons/hicolor/scalable/apps/skydroppers.svg"
rsvg-convert -w 64 -h 64 "$svg" -o "$work/svg64.png"
# Root mean square difference over all channels, 0 to 1.
rmse=$( (compare -metric RMSE "$work/svg64.png" "$icons/hicolor/64x64/apps/skydroppers.png" null: 2>&1 || true) | sed -E "s/.*\((.*)\).*/\1/")
echo "icons: SVG against PNG at 64 px, RMSE $rmse"
awk -v e="$rmse" 'BEGIN { exit !(e < 0.05) }' || fail "the SVG and the PNG differ (RMSE $rmse)"
echo ok
