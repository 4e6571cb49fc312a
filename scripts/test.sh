#!/usr/bin/env bash
# Installs the dependencies, configures, builds and runs every test; then
# builds the engine, the core and the programs with AddressSanitizer and
# UndefinedBehaviorSanitizer in a second tree and runs the tests labelled
# "sanitize" there (the widget tests and benchmarks are not part of it).
# Warnings are errors in both trees (VGR_STRICT).
# Usage: scripts/test.sh [build-directory]   (default: build; the sanitiser
# tree is the same path with "-sanitize" appended)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
sanitize_build="${build%/}-sanitize"

bash "$here/scripts/install-deps.sh"
jobs="$(nproc)"
# Line tables only (-g1): stack traces and sanitizer reports keep their file
# and line, and the template-heavy CGAL/OpenCASCADE units compile much faster
# than with full debug information (the test run is a cold build).
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGR_STRICT=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build "$build" --parallel "$jobs"

ctest_command=(ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900)
if [ -n "${DISPLAY:-}" ]; then
  "${ctest_command[@]}"
else
  # Widget and OpenGL tests need a real X server with GLX. xvfb-run -a takes
  # the first free display from its start number; a random start keeps two
  # runs on one machine from racing for the same display. An X server resets
  # when its last client disconnects and refuses connections meanwhile; with
  # test processes coming and going in parallel, a test starting at that
  # moment could not connect, so the server never resets (-noreset).
  xvfb-run -a -n "$((100 + RANDOM % 800))" -s "-screen 0 1280x1024x24 -noreset" "${ctest_command[@]}"
fi

# Debug (assertions on) at -O1: at -O0, CGAL's and OpenCASCADE's templates
# make the solid and CAD tests ten times slower, which costs more than the
# extra compile time of -O1.
cmake -S "$here" -B "$sanitize_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DVGR_STRICT=ON -DVGR_SANITIZE=ON \
  -DVGR_BUILD_GUI_TESTS=OFF -DVGR_BUILD_BENCHMARKS=OFF
# Only what the tests labelled "sanitize" run: their executables and the
# programs they start (not the helper programs, benchmarks or Python modules).
cmake --build "$sanitize_build" --parallel "$jobs" --target sanitize_tests
ctest --test-dir "$sanitize_build" --output-on-failure --parallel "$jobs" --timeout 900 --label-regex '^sanitize$'
