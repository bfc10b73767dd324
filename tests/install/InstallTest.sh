#!/usr/bin/env bash
# What an installation holds, and what the Debian package declares.
# Usage: InstallTest.sh prefix|package BUILD_DIR
set -euo pipefail
what="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$what" in
prefix)
  cmake --install "$build" --prefix "$tmp/usr" >/dev/null
  for f in bin/tessaril bin/tessaril-cli; do
    [ -x "$tmp/usr/$f" ] || fail "$f is not an installed program"
  done
  [ "$("$tmp/usr/bin/tessaril-cli" --version)" = "tessaril-cli 3.0.0" ] || fail "tessaril-cli --version"
  [ "$(env -u DISPLAY "$tmp/usr/bin/tessaril" --version)" = "tessaril 3.0.0" ] || fail "tessaril --version"

  desktop="$tmp/usr/share/applications/tessaril.desktop"
  [ -f "$desktop" ] || fail "no desktop entry"
  desktop-file-validate "$desktop" || fail "desktop-file-validate complains"
  grep -q '^Exec=tessaril %f$' "$desktop" || fail "the entry does not open a file"
  grep -q '^Name\[zh_CN\]=' "$desktop" || fail "no Chinese name"
  grep -q '^Icon=tessaril$' "$desktop" || fail "no icon name"
  for type in image/bmp image/jpeg image/tiff image/x-erdas-hfa; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the entry does not offer $type"
  done
  grep -q 'EHFA_HEADER_TAG' "$tmp/usr/share/mime/packages/tessaril.xml" || fail "no MIME type for Imagine images"

  for size in 16 22 24 32 48 64 128 256; do
    png="$tmp/usr/share/icons/hicolor/${size}x${size}/apps/tessaril.png"
    [ -f "$png" ] || fail "no ${size}px icon"
    # The PNG header: width and height, big-endian, at bytes 16 to 23.
    dims="$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')"
    [ "$dims" = " 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ] ||
      fail "the ${size}px icon is not ${size} x ${size}: $dims"
  done
  for page in tessaril tessaril-cli; do
    man="$tmp/usr/share/man/man1/$page.1"
    [ -f "$man" ] || fail "no man page for $page"
    head -1 "$man" | grep -q '^\.TH ' || fail "$page.1 is no man page"
  done
  grep -q 'verify' "$tmp/usr/share/man/man1/tessaril-cli.1" || fail "tessaril-cli.1 lacks verify"
  ;;
package)
  # Only the package step: the programs are built already.
  (cd "$tmp" && cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >/dev/null)
  deb="$tmp/out/tessaril_3.0.0_amd64.deb"
  [ -f "$deb" ] || fail "no tessaril_3.0.0_amd64.deb"
  info="$(dpkg-deb -I "$deb")"
  for dep in libgdal32 libqt6widgets6 libtinyxml2.6.2v5 libssl3 libjpeg62-turbo fonts-noto-cjk; do
    grep -q "^ Depends:.*\\b$dep\\b" <<<"$info" || fail "Depends lacks $dep"
  done
  grep -q "^ Recommends:.*qt6-translations-l10n" <<<"$info" || fail "Recommends lacks the Qt translations"
  grep -q '^ Package: tessaril$' <<<"$info" || fail "package name"
  grep -q '^ Version: 3.0.0$' <<<"$info" || fail "version"
  grep -q '^ Architecture: amd64$' <<<"$info" || fail "architecture"
  contents="$(dpkg-deb -c "$deb")"
  for f in ./usr/bin/tessaril ./usr/bin/tessaril-cli ./usr/share/applications/tessaril.desktop \
           ./usr/share/icons/hicolor/48x48/apps/tessaril.png ./usr/share/man/man1/tessaril-cli.1; do
    grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
  done
  ;;
*)
  fail "usage: InstallTest.sh prefix|package BUILD_DIR"
  ;;
esac
echo "ok: $what"
