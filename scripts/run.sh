#!/usr/bin/env bash
# Installs the dependencies, builds, and opens Vugra 3D on a file (default: a
# sample). Without a display it runs the engine tool on the file instead.
# Usage: scripts/run.sh [FILE.lqx]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
file="${1:-$here/samples/gyroid.lqx}"

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target vugra3d vugra3d-engine
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The 3D view needs GLX: on a Wayland session Qt goes through XWayland.
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}" exec "$build/app/vugra3d" "$file"
fi
echo "No display: reading and smoothing $file with the engine tool." >&2
"$build/tools/vugra3d-engine" info "$file"
exec "$build/tools/vugra3d-engine" smooth "$file"
