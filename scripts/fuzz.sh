#!/usr/bin/env bash
# Runs every fuzz target in turn for SECONDS each (default 600), at low priority, with inputs
# up to 2 MB, starting from a copy of its committed corpus. Findings (crash-*, leak-*,
# timeout-*) are left in build/fuzz/findings/<target>/; the exit status is 1 when there are any.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (after scripts/build.sh, which builds them)
set -uo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-600}"
shift || true
BUILD_DIR="${TESSARIL_BUILD_DIR:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(GclFileFuzzer:gcl SplitConfigFuzzer:config SplitResumeFuzzer:resume
           PackageCheckFuzzer:resume)
fi
found=0
for pair in "${TARGETS[@]}"; do
  target="${pair%%:*}"
  corpus="${pair#*:}"
  [ "$corpus" = "$pair" ] && corpus=""
  binary="$BUILD_DIR/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "$target: not built ($binary)" >&2
    found=1
    continue
  fi
  work="$BUILD_DIR/fuzz/findings/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  [ -n "$corpus" ] && cp tests/fuzz/corpus/"$corpus"/* "$work/corpus/"
  echo "== $target: $SECONDS_EACH s"
  (cd "$work" && LANG=C.UTF-8 nice -n 10 "$binary" -max_len=2097152 \
      -max_total_time="$SECONDS_EACH" -print_final_stats=1 corpus >"$work/log.txt" 2>&1)
  status=$?
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|Done)|ERROR|SUMMARY" \
    "$work/log.txt" | tail -5
  if [ $status -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    echo "$target: FINDINGS in $work (exit status $status)"
    found=1
  fi
done
exit $found
