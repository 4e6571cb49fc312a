#!/usr/bin/env bash
# Installs the dependencies, configures, builds and runs every test.
# Usage: scripts/test.sh [build-directory]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"

bash "$here/scripts/install-deps.sh"
jobs="$(nproc)"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"

ctest_command=(ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900)
if [ -n "${DISPLAY:-}" ]; then
  "${ctest_command[@]}"
else
  # Widget and OpenGL tests need a real X server with GLX. xvfb-run -a takes
  # the first free display from its start number; a random start keeps two
  # runs on one machine from racing for the same display.
  xvfb-run -a -n "$((100 + RANDOM % 800))" -s "-screen 0 1280x1024x24" "${ctest_command[@]}"
fi
