#!/usr/bin/env bash
# Cross-builds the operating-system layer (core/platform) and its tests with
# MinGW-w64 and runs them under Wine. Every *_windows.cpp of the tree is
# compiled on the way. Release without debug information: nothing reads it
# under Wine, and it would double the cold build.
#   tools/windows/wine_tests.sh BUILD_DIR [extra cmake arguments]
# Exits 77 (CTest's "skipped") with a message when the cross compiler, the
# GoogleTest sources or Wine are missing, or Wine cannot set up its prefix.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: wine_tests.sh BUILD_DIR [cmake arguments]}
shift

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null || skip "no MinGW-w64 compiler (g++-mingw-w64-x86-64-posix)"
[ -f /usr/src/googletest/CMakeLists.txt ] || skip "no GoogleTest sources in /usr/src/googletest"
command -v wine >/dev/null || skip "no Wine (wine, wine64)"

if [ ! -f "$build/CMakeCache.txt" ]; then
    mkdir -p "$build"
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCORVATH_PLATFORM_ONLY=ON -DCMAKE_BUILD_TYPE=Release "$@" >"$build/configure.log" 2>&1 || {
        tail -n 20 "$build/configure.log" >&2
        exit 1
    }
fi
cmake --build "$build" -j "$(nproc)"

# A prefix of our own, beside the build; its first start takes a few seconds.
# No Mono or Gecko: console programs need neither, and their installers
# would ask.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 wineboot --init >"$build/wineboot.log" 2>&1 || skip "Wine cannot create its prefix (see $build/wineboot.log)"
fi
status=0
timeout 300 wine "$build/bin/platform_tests.exe" || status=$?
# The Wine server would linger for a few seconds holding our output open.
wineserver -k 2>/dev/null || true
exit $status
