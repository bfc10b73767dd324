#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Usage: scripts/test.sh [--sanitize]
#   --sanitize  builds with AddressSanitizer and UndefinedBehaviorSanitizer into a folder of
#               its own (build-sanitize/, or $TESSARIL_SANITIZE_BUILD_DIR) and runs every test
#               there; any finding fails the test that met it.
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen

if [ "$SANITIZE" -eq 0 ]; then
  scripts/build.sh Release
  cd "${TESSARIL_BUILD_DIR:-build}"
  ctest --output-on-failure -j "$(nproc)" --timeout 600
  exit 0
fi

BUILD_DIR="${TESSARIL_SANITIZE_BUILD_DIR:-build-sanitize}"
FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
GEN=()
if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
if command -v ccache >/dev/null 2>&1; then GEN+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" \
    -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS" -DTESSARIL_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
# Leaks are not counted: the libraries below (GDAL, Qt, fontconfig) keep process-lifetime
# caches that LeakSanitizer would report at every exit.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --output-on-failure -j "$(nproc)" --timeout 1800
