#!/usr/bin/env bash
# Installs every Debian package Tessaril needs to build, test and run.
# Idempotent: does nothing when all packages are already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgdal-dev gdal-bin
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n
  libtinyxml-dev
  libssl-dev
  libjpeg62-turbo-dev
  libgtest-dev
  fonts-noto-cjk
  clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick
  desktop-file-utils
  # The Debian package: dpkg-shlibdeps (dpkg-dev) and file find its Depends; lintian checks it.
  dpkg-dev file
  lintian
  libcpp-httplib-dev libjs-leaflet
  chromium chromium-driver python3-selenium
  locales
)

# A locale with a decimal comma: the tests show that numbers in files do not follow the
# process locale.
COMMA_LOCALE=de_DE.UTF-8
comma_locale_present() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'
}

# Optional: what the benchmarks compare with (bench_perf_ui runs `vips dzsave` when it is
# there and says so when it is not). A failure to install these is only reported.
OPTIONAL_PACKAGES=(
  libvips-tools
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_optional=()
for p in "${OPTIONAL_PACKAGES[@]}"; do
  installed "$p" || missing_optional+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && comma_locale_present; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Missing Debian packages: ${#missing[@]} (optional: ${#missing_optional[@]}); updating the package lists"
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing (optional): ${missing_optional[*]}"
  $SUDO apt-get install -y -q --no-install-recommends "${missing_optional[@]}" ||
    echo "note: optional packages not installed: ${missing_optional[*]}" >&2
fi
if ! comma_locale_present; then
  echo "Generating the locale $COMMA_LOCALE"
  $SUDO localedef -i de_DE -f UTF-8 "$COMMA_LOCALE"
fi
