#!/usr/bin/env bash
# Corvath.exe under Wine on a private Xvfb screen, as a player on Windows
# would meet it:
#   1. --selftest and --clicktest, their captures compared with the Linux
#      launcher's on the same kind of screen (same size; pixels compared
#      with a small tolerance, the share that differs printed per capture);
#   2. a box: with no client in its folder the launcher asks whether to
#      install one, in a question box with Chinese buttons (captured);
#   3. the real flow: an outdated client in a folder with Chinese characters
#      and spaces is updated from nginx, the start button lights, a click on
#      it starts a MinGW-built stand-in for element\elementclient.exe, which
#      records the folder it was started in and its command line.
# Needs the Qt prefix of tools/windows/qt.sh (about an hour, once) and a Linux
# build of the launcher (./test's build/asan by default).
#
#   tools/windows/gui_check.sh [MINGW_BUILD_DIR] [LINUX_BUILD_DIR]
#
# Leaves every capture in MINGW_BUILD_DIR/gui-check: open them and look.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/mingw-gui}
linux_build=${2:-$root/build/asan}
# shellcheck source=tools/common.sh
source "$root/tools/common.sh"
# shellcheck source=tools/xvfb.sh
source "$root/tools/xvfb.sh"
export LC_ALL=C.UTF-8

fail() {
    echo "FAILED: gui_check: $*" >&2
    exit 1
}

qt=$("$root/tools/windows/qt.sh" --path) || fail "no MinGW-w64 Qt yet: run tools/windows/qt.sh"
prefix=$("$root/tools/windows/deps.sh")
linux_exe="$linux_build/bin/corvath"
[ -x "$linux_exe" ] || fail "no Linux launcher at $linux_exe (build ./test's build/asan first)"

# The launcher, its tools and the stand-in game, cross-built.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCORVATH_BUILD_TESTS=OFF -DCORVATH_WERROR=ON \
    -DCORVATH_ALLOW_UNSIGNED=ON -DCORVATH_MINGW_DEPS="$prefix" -DCORVATH_MINGW_QT="$qt" \
    "${launcher[@]}" >"$build.configure.log" 2>&1 || {
    tail -n 20 "$build.configure.log" >&2
    fail "CMake could not configure $build; see $build.configure.log"
}
nice -n 10 cmake --build "$build" -j "$(nproc)" --target corvath
exe="$build/bin/Corvath.exe"
[ -f "$exe" ] || fail "no $exe"
work="$build/gui-check"
rm -rf "$work"
mkdir -p "$work"
x86_64-w64-mingw32-gcc-posix -municode -O2 -Wall -Wextra -Werror -static \
    "$root/tools/windows/game_standin.c" -o "$work/elementclient.exe"

corvath_wine_prefix "$build/wineprefix" || fail "Wine cannot create its prefix"

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
corvath_start_xvfb 1280x800 || fail "Xvfb did not start"
pids+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY

# Each side runs from a copy of its build's bin/ folder so its captures land
# apart: HERE and the executable's folder are where they are written.
mkdir -p "$work/windows" "$work/linux"
cp -r "$build/bin/." "$work/windows/"
cp -r "$linux_build/bin/assets" "$linux_exe" "$work/linux/"
[ -d "$linux_build/bin/translations" ] && cp -r "$linux_build/bin/translations" "$work/linux/"

# run_mode SIDE SWITCH: the launcher in one of its test modes; its output in
# SIDE/SWITCH.out.
run_mode() {
    local side=$1 mode=$2 out="$work/$1/${2#--}.out" status=0
    if [ "$side" = windows ]; then
        timeout 300 wine "$work/windows/Corvath.exe" "$mode" >"$out" 2>&1 || status=$?
    else
        QT_QPA_PLATFORM=xcb timeout 300 "$work/linux/corvath" "$mode" >"$out" 2>&1 || status=$?
    fi
    tr -d '\r' <"$out" >"$out.txt"
    [ "$status" -eq 0 ] || fail "$side $mode exited with $status: $(tail -n 5 "$out.txt")"
}

for side in linux windows; do
    run_mode "$side" --selftest
    grep -q "SELFTEST DONE" "$work/$side/selftest.out.txt" || fail "$side --selftest did not finish"
    run_mode "$side" --clicktest
    grep -q "CLICKTEST DONE" "$work/$side/clicktest.out.txt" || fail "$side --clicktest did not finish"
done
echo "==> Corvath.exe --selftest:"
sed 's/^/    /' "$work/windows/selftest.out.txt"
echo "==> Corvath.exe --clicktest:"
sed 's/^/    /' "$work/windows/clicktest.out.txt"

# The pixels of each capture: same size, and the share of pixels that differ
# by more than 8 % of full scale (text is drawn by each platform's own font
# engine, so glyph edges differ; the pictures, boxes and colours must not).
# In the click captures the dialog's column is left out: Wine without a
# window manager places a dialog's frame where asked but keeps room for a
# title bar it does not draw, so the content sits lower than on Linux with
# no frame at all. The dialogs' own captures compare their content.
# dialog_top PNG LEFT: the first row of the dialog's background below the
# window's top edge, in the column 8 pixels inside the dialog's left edge.
dialog_top() {
    convert "$1" -crop "1x600+$(($2 + 8))+20" +repage -depth 8 txt:- |
        awk '!found && /srgb\(42,29,18\)/ { split($0, at, "[,:]"); print at[2] + 20; found = 1 }'
}
status=0
for png in _live_main.png _live_register.png _live_qq.png _click_register.png _click_qq.png; do
    a="$work/linux/$png" b="$work/windows/$png"
    [ -f "$b" ] || fail "Corvath.exe wrote no $png"
    size_a=$(identify -format '%wx%h' "$a") size_b=$(identify -format '%wx%h' "$b")
    if [ "$size_a" != "$size_b" ]; then
        echo "    $png: size $size_b under Wine, $size_a on Linux" >&2
        status=1
        continue
    fi
    note=""
    case $png in
    _click_register.png) band="260 380" ;;
    _click_qq.png) band="300 300" ;;
    *) band="" ;;
    esac
    if [ -n "$band" ]; then
        set -- $band
        left=$((10 + $1)) right=$((10 + $1 + $2))
        note=" outside the dialog's column; the dialog's top at y=$(dialog_top "$b" "$left") under Wine, y=$(dialog_top "$a" "$left") on Linux"
        for side in linux windows; do
            convert "$work/$side/$png" -fill black -draw "rectangle $((left - 2)),0 $((right + 2)),639" \
                "$work/$side/masked$png"
        done
        a="$work/linux/masked$png" b="$work/windows/masked$png"
    fi
    differing=$(compare -metric AE -fuzz 8% "$a" "$b" "$work/diff$png" 2>&1 >/dev/null || true)
    total=$(identify -format '%[fx:w*h]' "$a")
    share=$(awk -v d="${differing%% *}" -v t="$total" 'BEGIN { printf "%.2f", 100 * d / t }')
    echo "    $png: $size_b, $share % of pixels differ from Linux$note"
    awk -v s="$share" 'BEGIN { exit !(s > 3) }' && status=1
done
[ "$status" -eq 0 ] || fail "the captures differ from Linux beyond text"
zbarimg -q "$work/windows/_live_qq.png" >"$work/qr.txt" 2>/dev/null || fail "no code read from _live_qq.png"
echo "    the community dialog's code reads: $(cat "$work/qr.txt")"

# The question box of a folder without a client.
empty="$work/空 文件夹"
mkdir -p "$empty"
CORVATH_CLIENT_ROOT="Z:${empty//\//\\}" wine "$work/windows/Corvath.exe" >"$work/box.out" 2>&1 &
box_pid=$!
pids+=("$box_pid")
box=""
for _ in $(seq 240); do
    box=$(xdotool search --onlyvisible --name "安装客户端" 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.25
done
[ -n "$box" ] || fail "no question box for a folder without a client"
xdotool windowraise "$box"
sleep 1
import -display "$DISPLAY" -window root "$work/box_question.png"
echo "==> the question box of a folder without a client: $work/box_question.png"
kill "$box_pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true

# The real flow.
base="$work/flow"
mkdir -p "$base/fresh/element/data" "$base/site"
cp "$work/elementclient.exe" "$base/fresh/element/"
for i in $(seq 0 29); do
    head -c $((3000 + i * 997)) /dev/urandom >"$base/fresh/element/data/f$i.pck"
done
"$linux_build/bin/corvath-mkmanifest" "$base/fresh" "$base/site/patch" >"$base/publish.log" 2>&1 ||
    fail "corvath-mkmanifest: $(tail -n 3 "$base/publish.log")"
client="$base/游戏 客户端/Corvath 世界"
mkdir -p "$client"
cp -r "$base/fresh/." "$client/"
rm "$client/element/data/f1.pck" "$client/element/data/f2.pck"
printf 'old version' >"$client/element/data/f3.pck"
corvath_start_nginx "$base/site" "$base/nginx" || fail "nginx did not start"
pids+=("$NGINX_PID")

windows_client="Z:${client//\//\\}"
CORVATH_CLIENT_ROOT="$windows_client" CORVATH_UPDATER_BASE_URL="$NGINX_URL/patch" \
    wine "$work/windows/Corvath.exe" >"$base/launcher.out" 2>&1 &
pids+=($!)
launcher_pid=$!

# Centred, a third of the free height down, like on Linux; the start
# button's body lies at (660 + 20, 486 + 27) in the window.
x=$(((1280 - 900) / 2)) y=$(((800 - 620) / 3))
lit() {
    local rgb
    rgb=$(import -display "$DISPLAY" -window root -crop 1x1+$((x + 680))+$((y + 513)) -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*srgb(\([0-9]*\),[0-9]*,\([0-9]*\)).*/\1 \2/p')
    [ -n "$rgb" ] && set -- $rgb && [ $(($1 - $2)) -gt 60 ]
}
for _ in $(seq 480); do
    lit && break
    kill -0 "$launcher_pid" 2>/dev/null || fail "Corvath.exe ended early: $(tail -n 5 "$base/launcher.out")"
    sleep 0.25
done
# The whole screen: in normal mode the window has a title bar, for which
# Wine keeps room without drawing it.
import -display "$DISPLAY" -window root "$work/flow_ready.png"
lit || fail "the start button did not light within 120 s; see $work/flow_ready.png"
for i in $(seq 0 29); do
    cmp -s "$base/fresh/element/data/f$i.pck" "$client/element/data/f$i.pck" || fail "f$i.pck was not updated"
done
echo "==> the real flow: the client is up to date and the start button is lit ($work/flow_ready.png)"

xdotool mousemove $((x + 700)) $((y + 513)) click 1
record="$client/element/started.txt"
for _ in $(seq 120); do [ -s "$record" ] && break; sleep 0.25; done
[ -s "$record" ] || fail "a click on the start button did not start the game"
started_in=$(sed -n 1p "$record" | tr -d '\r')
command_line=$(sed -n 2p "$record" | tr -d '\r')
echo "    the game was started in: $started_in"
echo "    with the command line:   $command_line"
[ "$started_in" = "$windows_client\\element" ] || fail "the game's working folder is not $windows_client\\element"
[ "$command_line" = "\"$windows_client\\element\\elementclient.exe\"" ] ||
    fail "the game's command line is not the quoted path alone"
echo "==> gui_check: passed; captures in $work"
