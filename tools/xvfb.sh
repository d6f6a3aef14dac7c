# Sourced by the scripts that need a private X screen. Xvfb picks the display
# number itself (-displayfd) and reports it once it accepts connections, so
# two runs started together never reach for the same number. It never resets:
# a server that resets when its last client leaves drops a client that
# connects in that moment, as the launcher does right after the check below.
#
#   corvath_start_xvfb WIDTHxHEIGHT   sets XVFB_DISPLAY (":N") and XVFB_PID
corvath_start_xvfb() {
  # A server that reported its number can still lose it to another one
  # started at the same moment, or die: take only one that answers.
  local attempt
  for attempt in 1 2 3; do
    corvath_start_xvfb_once "$1" || continue
    if DISPLAY=$XVFB_DISPLAY xdotool getdisplaygeometry >/dev/null 2>&1; then return 0; fi
    kill "$XVFB_PID" 2>/dev/null || true
  done
  echo "Xvfb did not start" >&2
  return 1
}

corvath_start_xvfb_once() {
  local geometry=$1 fifo_dir number=""
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/displayfd"
  Xvfb -displayfd 3 -screen 0 "${geometry}x24" -nolisten tcp -noreset \
    3>"$fifo_dir/displayfd" >/dev/null 2>&1 &
  XVFB_PID=$!
  # Ends at the number, or at end of file when Xvfb gives up.
  read -r -t 30 number <"$fifo_dir/displayfd" || true
  rm -rf "$fifo_dir"
  if [ -z "$number" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
  XVFB_DISPLAY=":$number"
}
