#!/usr/bin/env bash
# Renders the committed PNG sizes of the icon from tonemak.svg (rsvg-convert, Debian package
# librsvg2-bin). Run it after every change of the drawing and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" tonemak.svg -o "tonemak-$size.png"
done
