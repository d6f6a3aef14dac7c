#!/usr/bin/env bash
# Start-up of the launcher to its first painted window, against a bare Qt
# window of the same size, both started the same way in the same run on one
# Xvfb screen (or on $DISPLAY when set). Prints the medians and their ratio.
#
#   bench/launcher_startup.sh BIN_DIR [RUNS]
set -euo pipefail
bin=$(cd "$1" && pwd)
runs=${2:-15}
exe="$bin/launcher_startup_bench"
empty=$(mktemp -d)
trap 'rm -rf "$empty"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; true' EXIT

if [ -z "${DISPLAY:-}" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb.sh"
  corvath_start_xvfb 1280x800
  xvfb=$XVFB_PID
  export DISPLAY=$XVFB_DISPLAY
fi
export QT_QPA_PLATFORM=xcb CORVATH_CLIENT_ROOT="$empty"

once() {  # milliseconds from exec to the end after the first paint
  local t0 t1
  t0=$(date +%s%N)
  "$exe" "$1" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

once bare >/dev/null; once launcher >/dev/null  # warm the caches
bare=() launcher=()
for _ in $(seq "$runs"); do
  bare+=("$(once bare)")
  launcher+=("$(once launcher)")
done
b=$(printf '%s\n' "${bare[@]}" | median)
l=$(printf '%s\n' "${launcher[@]}" | median)
echo "bare Qt window:  ${b} ms (median of $runs)"
echo "launcher window: ${l} ms (median of $runs)"
awk -v l="$l" -v b="$b" 'BEGIN { printf "ratio launcher/bare: %.2f (goal at most 1.5)\n", l / b }'
