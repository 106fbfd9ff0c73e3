#!/usr/bin/env bash
# A screenshot of every level 30 seconds into a bot-driven run, for looking the levels over:
# build/gallery/Level N.png; and the garage with each roster car chosen, its body on the
# turntable: build/gallery/Car Select N.png. Needs a display; under no display it starts a
# virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${BINARY:-build/convoy}
out=build/gallery
mkdir -p "$out"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}  # silent: these runs are for pictures
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1080x1920x24"); fi
for n in $(seq 1 10); do
  data=$(mktemp -d)
  "${run[@]}" "$binary" --scene "Level $n" --autoplay --seed 1 --frame-dt 0.0166667 --seconds 30 \
    --data-dir "$data" --screenshot "$out/Level $n.png" >/dev/null
  rm -rf "$data"
  echo "$out/Level $n.png"
done
cars=$(grep -o '"_carID": [0-9]*' "assets/scenes/Car Select.json" | wc -l)
for i in $(seq 0 $((cars - 1))); do
  data=$(mktemp -d)
  echo "{\"t\":0.3,\"call\":\"SelectionUI.SelectACar\",\"arg\":$i}" >"$data/choose.jsonl"
  "${run[@]}" "$binary" --scene "Car Select" --input "$data/choose.jsonl" --frame-dt 0.0166667 --seconds 2.5 \
    --data-dir "$data" --screenshot "$out/Car Select $i.png" >/dev/null
  rm -rf "$data"
  echo "$out/Car Select $i.png"
done
