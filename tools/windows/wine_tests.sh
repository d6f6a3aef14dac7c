#!/usr/bin/env bash
# The Windows stage of ./test: builds the MinGW-w64 prefix when it is missing
# (tools/windows/deps.sh), cross-builds the engine, the operator tools and
# their tests (Release, no Qt), runs every test executable under Wine through
# CTest, and then corvath-update.exe end to end against nginx
# (tools/windows/wine_e2e.sh). Prints how long each step took.
#   tools/windows/wine_tests.sh BUILD_DIR [extra cmake arguments]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: wine_tests.sh BUILD_DIR [cmake arguments]}
shift
# shellcheck source=tools/common.sh
source "$root/tools/common.sh"

for tool in x86_64-w64-mingw32-g++-posix wine wineserver nginx openssl zip python3; do
    command -v "$tool" >/dev/null || {
        echo "error: the Windows stage needs $tool (tools/deps.sh installs it)" >&2
        exit 1
    }
done

started=$SECONDS
prefix=$("$root/tools/windows/deps.sh")
prefix_time=$((SECONDS - started))

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
mkdir -p "$build"
build=$(cd "$build" && pwd)
step=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCORVATH_TOOLS_ONLY=ON -DCORVATH_MINGW_DEPS="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine "${launcher[@]}" "$@" >"$build.configure.log" 2>&1 || {
    echo "error: CMake could not configure $build; see $build.configure.log" >&2
    tail -n 20 "$build.configure.log" >&2
    exit 1
}
nice -n 10 cmake --build "$build" -j "$(nproc)"
build_time=$((SECONDS - step))

# A prefix of our own, beside the build.
step=$SECONDS
corvath_wine_prefix "$build/wineprefix"
status=0
(cd "$build" && ctest --output-on-failure --timeout 600) || status=1
"$root/tools/windows/wine_e2e.sh" "$build" || status=1
# The Wine server would linger for a few seconds holding our output open.
wineserver -k 2>/dev/null || true
wine_time=$((SECONDS - step))
echo "==> Windows stage: prefix ${prefix_time} s, cross-build ${build_time} s, under Wine ${wine_time} s"
exit $status
