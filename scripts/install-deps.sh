#!/usr/bin/env bash
# Installs every Debian 12 package that Vugra 3D needs to build, run and test.
# Safe to run repeatedly: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # the Debian package (cpack -G DEB): dependencies from dpkg-shlibdeps, which needs file
  dpkg-dev file
  # Qt 6: widgets, OpenGL widgets, SVG and the xcb platform plugin
  qt6-base-dev libqt6opengl6-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libglx-dev
  # VTK 9.1 (core modules; its Qt module is built for Qt 5 and is not used)
  libvtk9-dev
  # OpenCASCADE 7.6
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev
  # exact mesh Booleans
  libcgal-dev libgmp-dev libmpfr-dev libboost-dev
  # numerics and data
  libeigen3-dev libnanoflann-dev nlohmann-json3-dev
  # Python modules (pybind11 bindings with numpy arrays) and their tests
  pybind11-dev python3-dev python3-numpy python3-pytest
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a real X server for the GUI tests, with Mesa's software OpenGL
  xvfb xauth libgl1-mesa-dri libglx-mesa0 mesa-utils
  # scripts/generate-icons.sh (the generated icons are committed; not needed to build)
  librsvg2-bin icoutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
