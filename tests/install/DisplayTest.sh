#!/usr/bin/env bash
# tessaril where there is no display: it says that one is needed and how to run it under
# Xvfb, and ends with status 1 instead of Qt's abort; where a display or a platform that
# needs none is given, it starts.
# Usage: DisplayTest.sh BUILD_DIR
set -euo pipefail
app="$1/tessaril"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$app" ] || fail "no $app"

# Runs tessaril with no window system and no language in the environment but what the case
# adds.
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TESSARIL_LANG "$@"; }

# An X display number nobody serves.
free_display=200
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done

# Cases: name | environment and arguments | texts standard error must hold.
cases=(
  "english|TESSARIL_LANG=en $app|tessaril needs a display|xvfb-run -a tessaril"
  "chinese|$app|需要图形显示|xvfb-run -a tessaril"
  "with an image|$app --lang en /nonexistent/map.tif|tessaril needs a display|xvfb-run -a tessaril"
  "unreachable display|DISPLAY=:$free_display $app --lang en|cannot reach the display|xvfb-run -a tessaril"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name command says1 says2 <<<"$c"
  status=0
  # shellcheck disable=SC2086  # the command is words by design
  bare $command >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
  [ "$status" -eq 1 ] || { cat "$tmp/err" >&2; fail "$name: status $status, not 1"; }
  for says in "$says1" "$says2"; do
    grep -qF "$says" "$tmp/err" || { cat "$tmp/err" >&2; fail "$name: standard error lacks '$says'"; }
  done
done
# No display named: Qt is not started at all, so none of its plugin talk is printed.
bare "$app" --lang en 2>"$tmp/err" || true
! grep -q 'qt.qpa\|platform plugin' "$tmp/err" || fail "Qt's plugin message is still printed"

# Where Qt has somewhere to draw, the window starts and runs until it is ended: still alive
# when timeout stops it (status 124), not refused (1) nor aborted (134).
starts=(
  "offscreen platform|QT_QPA_PLATFORM=offscreen timeout 8 $app"
  "-platform option|timeout 8 $app -platform offscreen"
)
pids=()
for i in "${!starts[@]}"; do
  IFS='|' read -r name command <<<"${starts[$i]}"
  # shellcheck disable=SC2086
  (s=0; bare $command >"$tmp/start$i.err" 2>&1 </dev/null || s=$?; echo $s >"$tmp/start$i.status") &
  pids+=($!)
done
if command -v xvfb-run >/dev/null 2>&1; then
  starts+=("virtual X display|xvfb-run")
  i=$((${#starts[@]} - 1))
  # Under AddressSanitizer, strict string checks flag libxkbcommon-x11's own strndup of an
  # unterminated buffer while Qt connects to X: a finding in the system's library, not ours.
  x_asan="${ASAN_OPTIONS:+ASAN_OPTIONS=${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}}"
  # shellcheck disable=SC2086
  (s=0; bare $x_asan xvfb-run -a timeout 8 "$app" >"$tmp/start$i.err" 2>&1 </dev/null || s=$?
   echo $s >"$tmp/start$i.status") &
  pids+=($!)
fi
wait "${pids[@]}" || true
for i in "${!starts[@]}"; do
  name="${starts[$i]%%|*}"
  status="$(cat "$tmp/start$i.status")"
  [ "$status" -eq 124 ] || { cat "$tmp/start$i.err" >&2; fail "$name: status $status, the window did not stay up"; }
done
echo "ok"
