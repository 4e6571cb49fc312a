#!/usr/bin/env bash
# Renders the application icon (icons/vugra3d.svg) into the PNG sizes and the
# multi-size vugra3d.ico next to it. The results are committed, so building
# never needs these tools: run this only after editing the SVG.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils), see install-deps.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$here/icons"
source_svg="$icons/vugra3d.svg"

for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "generate-icons: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done

sizes=(16 20 24 32 40 48 64 128 180 192 256 512)
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --output "$icons/icon-$size.png" "$source_svg"
done

# The Windows icon: the classic sizes, 256 stored as PNG (as Windows expects).
icotool --create --output "$icons/vugra3d.ico" \
  "$icons/icon-16.png" "$icons/icon-20.png" "$icons/icon-24.png" "$icons/icon-32.png" \
  "$icons/icon-40.png" "$icons/icon-48.png" "$icons/icon-64.png" "$icons/icon-128.png" \
  --raw="$icons/icon-256.png"
echo "generate-icons: wrote ${#sizes[@]} PNG sizes and vugra3d.ico to $icons"
