#!/usr/bin/env bash
# Wall time of all ten levels played headless one after another by the bot, on one core.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${BINARY:-build/convoy}
core=${CORE:-0}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
start=$(date +%s.%N)
for n in $(seq 1 10); do
  taskset -c "$core" "$binary" --headless --scene "Level $n" --autoplay --seed 1 --until-level-end \
    --data-dir "$data" >/dev/null
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "ten levels, headless, one core: %.2f s\n", e - s }'
