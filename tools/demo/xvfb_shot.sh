#!/usr/bin/env bash
# Runs the launcher on a private Xvfb screen until its start button is lit,
# saves a screenshot of the window to OUT_PNG, then closes the launcher.
#
#   xvfb_shot.sh CORVATH_EXE OUT_PNG [TIMEOUT_SECONDS]
set -euo pipefail
exe=$1
out=$2
limit=${3:-60}
# The window's place on a 1280 × 800 screen: centred, a third of the free
# height down; the start button's body lies at (660 + 20, 486 + 27) in it.
sw=1280 sh=800 W=900 H=620
x=$(( (sw - W) / 2 )) y=$(( (sh - H) / 3 ))

source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"

pids=()
cleanup() {
  # Last started first: the launcher before its X server and nginx.
  for (( i=${#pids[@]}-1; i>=0; i-- )); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
corvath_start_xvfb "${sw}x${sh}"
pids+=("$XVFB_PID")
display=$XVFB_DISPLAY

DISPLAY=$display QT_QPA_PLATFORM=xcb "$exe" &
launcher=$!
pids+=("$launcher")

# Lit means the warm orange of the enabled look, not the grey of "校验中…".
lit() {
  local rgb
  rgb=$(import -display "$display" -window root -crop 1x1+$((x + 680))+$((y + 513)) -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*srgb(\([0-9]*\),[0-9]*,\([0-9]*\)).*/\1 \2/p')
  [ -n "$rgb" ] && set -- $rgb && [ $(( $1 - $2 )) -gt 60 ]
}

for _ in $(seq $(( limit * 4 ))); do
  if lit; then
    import -display "$display" -window root -crop "${W}x${H}+${x}+${y}" +repage "$out"
    echo "==> The launcher is ready; screenshot: $out"
    exit 0
  fi
  kill -0 "$launcher" 2>/dev/null || { echo "the launcher ended early" >&2; exit 1; }
  sleep 0.25
done
import -display "$display" -window root -crop "${W}x${H}+${x}+${y}" +repage "$out" || true
echo "the start button did not light up within ${limit}s; screenshot: $out" >&2
exit 1
