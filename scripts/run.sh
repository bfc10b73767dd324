#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessaril.
# Without an IMAGE it opens the sample map, which tessaril-cli draws on first use
# (build/sample/sample_map.tif: a made-up landscape, georeferenced, 1200 x 900 pixels).
# Without a display it says so and shows the image with tessaril-cli instead.
# Usage: scripts/run.sh [--lang en] [IMAGE]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
BUILD_DIR="${TESSARIL_BUILD_DIR:-build}"
# Every step says what it does and shows its progress: on a fresh machine the packages and
# the first build take a good while.
echo "== Checking the Debian packages Tessaril needs (scripts/setup.sh)"
scripts/setup.sh
if [ -x "$BUILD_DIR/tessaril-cli" ]; then
  echo "== Bringing the build in $BUILD_DIR/ up to date"
else
  echo "== Building Tessaril into $BUILD_DIR/ (Release, $(nproc) jobs; the first build of the"
  echo "   programs, tests and benchmarks takes from about ten minutes to an hour; [n/N] counts the steps)"
fi
scripts/build.sh Release
echo "== Built"

args=()
image=""
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) args+=("$1" "$2"); shift 2 ;;
    --lang=*) args+=("$1"); shift ;;
    *) image="$1"; shift ;;
  esac
done
if [ -z "$image" ]; then
  image="$BUILD_DIR/sample/sample_map.tif"
  if [ ! -f "$image" ]; then
    mkdir -p "$BUILD_DIR/sample"
    "$BUILD_DIR/tessaril-cli" sample "$image"
  fi
  echo "Opening the sample map $image"
fi

if [ -x "$BUILD_DIR/tessaril" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/tessaril" "${args[@]}" "$image"
fi
if [ -x "$BUILD_DIR/tessaril" ]; then
  echo "No display found (DISPLAY is not set), so the window cannot open."
  echo "Showing the image with the headless tessaril-cli instead ($BUILD_DIR/tessaril-cli --help)."
  echo "To see the window without a desktop: xvfb-run -a $BUILD_DIR/tessaril $image"
fi
exec "$BUILD_DIR/tessaril-cli" "${args[@]}" info "$image"
