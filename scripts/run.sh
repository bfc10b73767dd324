#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessaril.
# Without a display, or before the desktop application exists, it runs tessaril-cli instead.
# Usage: scripts/run.sh [IMAGE] [--lang en]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
scripts/setup.sh
scripts/build.sh Release
BUILD_DIR="${TESSARIL_BUILD_DIR:-build}"
if [ -x "$BUILD_DIR/tessaril" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/tessaril" "$@"
fi
if [ -x "$BUILD_DIR/tessaril" ]; then
  echo "No display found (DISPLAY is not set): showing the image with tessaril-cli instead."
  echo "Run under a desktop session, or: xvfb-run -a $BUILD_DIR/tessaril IMAGE"
fi
if [ $# -eq 0 ]; then
  echo "usage: scripts/run.sh IMAGE"
  exec "$BUILD_DIR/tessaril-cli" --help
fi
exec "$BUILD_DIR/tessaril-cli" info "$@"
