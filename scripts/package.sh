#!/usr/bin/env bash
# Builds the Debian package tessaril_<version>_amd64.deb with CPack and checks it with lintian.
# Only what the package holds is built (the two programs, the icon drawer and the icons,
# the compressed man pages and change log), in a folder of its own without tests and
# benchmarks: build-package/ (or $TESSARIL_PACKAGE_BUILD_DIR).
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR="${TESSARIL_PACKAGE_BUILD_DIR:-build-package}"
GEN=()
if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
if command -v ccache >/dev/null 2>&1; then GEN+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  echo "== Configuring $BUILD_DIR (Release, without tests and benchmarks)"
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DTESSARIL_BUILD_TESTS=OFF -DTESSARIL_BUILD_BENCH=OFF
fi
echo "== Building the programs, icons and documents ($(nproc) jobs)"
cmake --build "$BUILD_DIR" -j "$(nproc)"
echo "== Making the package"
(cd "$BUILD_DIR" && cpack -G DEB)
deb="$BUILD_DIR/tessaril_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")_amd64.deb"
echo "== lintian $deb"
lintian --fail-on error "$deb"
echo "$deb"
