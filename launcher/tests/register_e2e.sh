#!/usr/bin/env bash
# Registers an account twice with the same name through the real launcher
# window, as a player would: on a private Xvfb screen, with the pointer and
# keyboard of xdotool, against corvath-register-server on the port the test
# launcher was built for. The launcher prints what its windows show
# (register_e2e_launcher_main.cpp); this script waits on those lines, clicks
# where they say the widgets are, and leaves in OUT_DIR:
#   launcher.log   every change of the launcher's windows
#   server.log     the service's output
#   question.png   the install question over the launcher
#   registered.png the success box over the registration dialog
#   taken.png      the dialog with the service's answer to the second try
#
#   register_e2e.sh LAUNCHER SERVER PORT CERT_PEM OUT_DIR NAME PASSWORD
set -euo pipefail
launcher_exe=$1 server_exe=$2 port=$3 cert=$4 out=$5 name=$6 password=$7
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tools/xvfb.sh"

# The "注册账号" side button's centre in the launcher window (the skin's
# RIGHT_BUTTONS: 690 … 856 × 222 … 280).
register_x=773 register_y=251

mkdir -p "$out" "$out/no-client" "$(dirname "$cert")"
log="$out/launcher.log"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "the launcher's windows last showed:" >&2
  screen >&2 || true
  echo "the launcher's other output:" >&2
  awk '/^--- screen$/ { on = 1; next } /^--- end$/ { on = 0; next } !on' "$log" 2>/dev/null |
    tail -n 60 >&2 || true
  exit 1
}

# The latest reading of the launcher's windows.
screen() {
  awk '/^--- screen$/ { buf = ""; on = 1; next }
       /^--- end$/ { last = buf; on = 0; next }
       on { buf = buf $0 "\n" }
       END { printf "%s", last }' "$log" 2>/dev/null
}

# Waits up to 15 s until a line of the screen matches the pattern (grep -E).
wait_for() {
  for _ in $(seq 150); do
    screen | grep -qE "$1" && return 0
    kill -0 "$launcher" 2>/dev/null || fail "the launcher ended"
    sleep 0.1
  done
  fail "nothing on the screen matched: $1"
}

# The centre of the n-th (default first) widget whose line matches.
centre() {
  screen | grep -E "$1" | sed -n "${2:-1}p" | awk -F'\t' '{
    split($4, r, ","); printf "%d %d\n", r[1] + r[3] / 2, r[2] + r[4] / 2 }'
}

click() {
  local at
  at=$(centre "$@")
  [ -n "$at" ] || fail "no widget for: $*"
  # shellcheck disable=SC2086
  xdotool mousemove --sync $at click 1
}

# Without a window manager a box can open beneath the launcher window, which
# raises itself once shortly after it starts: bring the box up first.
raise_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    xdotool windowraise "$id"
  done
}

shot() { import -display "$DISPLAY" -window root "$out/$1"; }

echo "==> The registration service on 127.0.0.1:$port"
(umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 \
  -subj "/CN=Corvath end-to-end registration" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout "$out/key.pem" -out "$cert" 2>/dev/null)
rm -f "$out/accounts.db"
"$server_exe" --port "$port" --cert "$cert" --key "$out/key.pem" --db "$out/accounts.db" \
  >"$out/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "^listening on" "$out/server.log" && break
  kill -0 "${pids[-1]}" 2>/dev/null || { cat "$out/server.log" >&2; exit 1; }
  sleep 0.1
done
grep -q "^listening on" "$out/server.log" || { echo "the service did not start" >&2; exit 1; }

echo "==> The launcher on a private screen, without a client"
corvath_start_xvfb 1280x800
pids+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY
CORVATH_CLIENT_ROOT="$out/no-client" QT_QPA_PLATFORM=xcb "$launcher_exe" >"$log" 2>&1 &
launcher=$!
pids+=("$launcher")

echo "==> Declining the install question"
wait_for $'^Corvath · 安装客户端\tbutton\t否'
sleep 0.3
raise_window '^Corvath · 安装客户端$'
shot question.png
click $'^Corvath · 安装客户端\tbutton\t否'
wait_for $'^Corvath · 启动器\twindow'
screen | grep -q $'^Corvath · 安装客户端' && sleep 0.3

# Opens the registration dialog, fills it in and submits.
register() {
  local origin
  origin=$(screen | grep -E $'^Corvath · 启动器\twindow' | awk -F'\t' '{ split($4, r, ","); print r[1], r[2] }')
  read -r lx ly <<<"$origin"
  xdotool mousemove --sync $((lx + register_x)) $((ly + register_y)) click 1
  wait_for $'^Corvath · 注册账号\tentry'
  sleep 0.3  # past the dialog's grab and its first focus
  local i text
  for i in 1 2 3; do
    text=$password
    [ "$i" = 1 ] && text=$name
    click $'^Corvath · 注册账号\tentry' "$i"
    xdotool type --delay 15 "$text"
  done
  click $'^Corvath · 注册账号\tbutton\t立即注册'
}

echo "==> Registering $name"
register
wait_for $'^Corvath\tlabel\t.*注册成功'
sleep 0.3
raise_window '^Corvath$'
shot registered.png
click $'^Corvath\tbutton\t'
for _ in $(seq 50); do
  screen | grep -q $'^Corvath · 注册账号' || break
  sleep 0.1
done

echo "==> Registering $name again"
register
# The message line leaves "正在提交…" for the service's answer.
wait_for $'^Corvath · 注册账号\tbutton\t立即注册'
for _ in $(seq 150); do
  screen | grep -qE $'^Corvath · 注册账号\tlabel\t(正在提交…)?\t' || break
  sleep 0.1
done
sleep 0.3
shot taken.png
echo "==> Done"
