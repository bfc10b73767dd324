#!/usr/bin/env bash
# Builds the Debian package tessaril_<version>_amd64.deb into build/ with CPack.
# Usage: scripts/package.sh   (TESSARIL_BUILD_DIR chooses another build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR="${TESSARIL_BUILD_DIR:-build}"
# The package holds Release programs; the build script keeps an existing Release build.
scripts/build.sh Release
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/tessaril_*_amd64.deb
