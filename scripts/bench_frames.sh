#!/usr/bin/env bash
# Frame times of "Level 1" and "Test Scene" drawn in a 540x960 window on Mesa's software
# rasteriser with two rasteriser threads on two cores, the bot driving: the median and p95 that
# the game's own --stats prints. Runs under Xvfb when no display is set.
# CORES (default 0,1) picks the two cores, SECONDS_PER_RUN (default 20) the length of each run.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${BINARY:-build/convoy}
cores=${CORES:-0,1}
seconds=${SECONDS_PER_RUN:-20}
if [[ -z "${DISPLAY:-}" && -z "${BENCH_FRAMES_IN_XVFB:-}" ]]; then
  exec env BENCH_FRAMES_IN_XVFB=1 xvfb-run -a -s "-screen 0 1080x1920x24" bash "$0" "$@"
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for scene in "Level 1" "Test Scene"; do
  stats=$(LP_NUM_THREADS=2 taskset -c "$cores" "$binary" --scene "$scene" --autoplay --seed 1 \
    --seconds "$seconds" --stats --data-dir "$data" 2>/dev/null || true)
  line=$(grep '^frame ms:' <<<"$stats" || true)
  if [[ -z "$line" ]]; then
    echo "$scene: no frame figures (could the window not open?)" >&2
    exit 1
  fi
  # Whether the rasteriser's threads were held to a core each.
  threads=$(grep '^rasteriser threads:' <<<"$stats" | sed 's/^rasteriser threads: //' || true)
  echo "\"$scene\", 540x960 window, llvmpipe with 2 threads on cores $cores${threads:+ ($threads)}: $line"
done
