#!/usr/bin/env bash
# Plays a short session of Level 1 in a window with real pointer events, recording it:
#   play_in_window.sh CONVOY DATA_DIR REPLAY TRACE [SECONDS]
# Run it under an X server (xvfb-run -a -s "-screen 0 1080x1920x24" ...). Taps "Tap to start",
# drags the joystick about, pauses and resumes, drags again; the run ends after SECONDS.
set -euo pipefail
convoy=$1 data=$2 replay=$3 trace=$4 seconds=${5:-9}
command -v xdotool >/dev/null || { echo "play_in_window.sh: needs xdotool (scripts/setup.sh)" >&2; exit 2; }
"$convoy" --scene "Level 1" --data-dir "$data" --record "$replay" --trace "$trace" --seconds "$seconds" \
  2>"$data.stderr" &
pid=$!
window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
sleep 1
# Window pixels, y down, in the default 540x960 window.
tap() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.3; }
drag() {  # x0 y0 dx dy steps
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  for ((i = 1; i <= $5; i++)); do
    xdotool mousemove --window "$window" $(($1 + $3 * i / $5)) $(($2 + $4 * i / $5))
    sleep 0.04
  done
  sleep 0.6
  xdotool mouseup 1
}
tap 270 630           # tap to start
drag 270 800 60 -90 15
drag 270 800 -80 -20 20
tap 497 97            # pause
tap 270 480           # the panel's middle
drag 270 800 40 -100 15
wait "$pid"
