#!/usr/bin/env bash
# Installs the dependencies, builds, and runs Vugra 3D's engine tool on a file
# (default: a sample). Usage: scripts/run.sh [FILE.lqx]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
file="${1:-$here/samples/gyroid.lqx}"

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target vugra3d-engine
# The desktop window is not there yet: show what the engine reads from the file.
exec "$build/tools/vugra3d-engine" info "$file"
