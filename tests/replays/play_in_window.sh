#!/usr/bin/env bash
# Plays a short session in a window with real pointer events, recording it:
#   play_in_window.sh SESSION CONVOY DATA_DIR REPLAY TRACE SECONDS [more convoy options]
# Run it under an X server (xvfb-run -a -s "-screen 0 1080x1920x24" ...). SESSION:
#   level  Level 1: tap to start, drag the joystick about, pause and resume, drag again
#   menu   the menu's "Play", then the level as above, then "Next" on the results
# The run ends after SECONDS.
set -euo pipefail
session=$1 convoy=$2 data=$3 replay=$4 trace=$5 seconds=$6
shift 6
command -v xdotool >/dev/null || { echo "play_in_window.sh: needs xdotool (scripts/setup.sh)" >&2; exit 2; }
case "$session" in
  level) scene="Level 1" ;;
  menu) scene="Menu Scene" ;;
  *) echo "play_in_window.sh: unknown session $session" >&2; exit 2 ;;
esac
"$convoy" --scene "$scene" --data-dir "$data" --record "$replay" --trace "$trace" --seconds "$seconds" "$@" \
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
level() {
  tap 270 630           # tap to start
  drag 270 800 60 -90 15
  drag 270 800 -80 -20 20
  tap 497 97            # pause
  tap 270 480           # the panel's middle
  drag 270 800 40 -100 15
}
if [[ $session == menu ]]; then
  tap 270 670           # play
  sleep 2
  level
  # Until the run ends: steer on, and tap where the results' "Next" shows once the level is over.
  while kill -0 "$pid" 2>/dev/null; do
    drag 270 800 -50 -80 10 2>/dev/null || break
    tap 270 660 2>/dev/null || break
  done
else
  level
fi
wait "$pid"
