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
    man="$tmp/usr/share/man/man1/$page.1.gz"
    [ -f "$man" ] || fail "no compressed man page for $page"
    gzip -t "$man" || fail "$page.1.gz is no gzip file"
    zcat "$man" | head -1 | grep -q '^\.TH ' || fail "$page.1.gz is no man page"
  done
  grep -q 'verify' <<<"$(zcat "$tmp/usr/share/man/man1/tessaril-cli.1.gz")" || fail "tessaril-cli.1 lacks verify"
  doc="$tmp/usr/share/doc/tessaril"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
    fail "no machine-readable copyright file"
  zcat "$doc/changelog.gz" | head -1 | grep -q '^tessaril (3\.0\.0) ' || fail "the change log does not begin with 3.0.0"
  ;;
package)
  # Only the package step: the programs are built already.
  (cd "$tmp" && cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >/dev/null)
  deb="$tmp/out/tessaril_3.0.0_amd64.deb"
  [ -f "$deb" ] || fail "no tessaril_3.0.0_amd64.deb"
  info="$(dpkg-deb -I "$deb")"
  # libc6 and libstdc++6 are named by no one by hand: dpkg-shlibdeps found them.
  for dep in libc6 libstdc++6 libgdal32 libqt6widgets6 libqt6gui6 libqt6core6 libtinyxml2.6.2v5 \
             libssl3 libjpeg62-turbo qt6-qpa-plugins fonts-noto-cjk; do
    grep -q "^ Depends:.*\\b$dep\\b" <<<"$info" || fail "Depends lacks $dep"
  done
  grep -q '^ Depends:.*libc6 (>= [0-9.]*)' <<<"$info" || fail "Depends gives no least version of libc6"
  grep -q "^ Recommends:.*qt6-translations-l10n" <<<"$info" || fail "Recommends lacks the Qt translations"
  grep -q '^ Package: tessaril$' <<<"$info" || fail "package name"
  grep -q '^ Version: 3.0.0$' <<<"$info" || fail "version"
  grep -q '^ Architecture: amd64$' <<<"$info" || fail "architecture"
  grep -q '^ Maintainer: [^<]* <[^@<>]*@[^@<>]*\.[a-z]*>$' <<<"$info" || fail "no maintainer address"
  ! grep -q '^ Maintainer: .*@localhost' <<<"$info" || fail "the maintainer address is at localhost"
  contents="$(dpkg-deb -c "$deb")"
  for f in ./usr/bin/tessaril ./usr/bin/tessaril-cli ./usr/share/applications/tessaril.desktop \
           ./usr/share/icons/hicolor/48x48/apps/tessaril.png ./usr/share/man/man1/tessaril-cli.1.gz \
           ./usr/share/man/man1/tessaril.1.gz ./usr/share/doc/tessaril/copyright \
           ./usr/share/doc/tessaril/changelog.gz; do
    grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
  done
  ! grep -q '\.1$' <<<"$contents" || fail "the package holds an uncompressed man page"
  dpkg-deb -x "$deb" "$tmp/root"
  for f in tessaril tessaril-cli; do
    # A stripped program keeps no symbol table.
    sections="$(readelf -S "$tmp/root/usr/bin/$f")"
    ! grep -q '\.symtab' <<<"$sections" || fail "$f is not stripped"
    ! grep -q '\.debug_' <<<"$sections" || fail "$f carries debugging data"
  done
  [ "$("$tmp/root/usr/bin/tessaril-cli" --version)" = "tessaril-cli 3.0.0" ] || fail "the stripped tessaril-cli does not run"
  # Errors fail the test; every tag lintian gives is shown.
  lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || {
    cat "$tmp/lintian.txt" >&2
    fail "lintian reports errors"
  }
  cat "$tmp/lintian.txt"
  ;;
*)
  fail "usage: InstallTest.sh prefix|package BUILD_DIR"
  ;;
esac
echo "ok: $what"
