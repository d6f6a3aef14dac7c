#!/usr/bin/env bash
# Builds a static qtbase for MinGW-w64 (Core, Gui, Widgets; no Network, SQL,
# OpenGL or printing) from Debian's qt6-base source package, for Corvath.exe.
# It takes most of an hour on two cores, so ./test never waits on it: only the
# launcher's cross-build and tools/windows/gui_check.sh need it.
#
#   tools/windows/qt.sh            builds the Qt prefix when missing, prints its path
#   tools/windows/qt.sh --path     prints the path only; exits 1 when not built
#
# Cached like tools/windows/deps.sh's prefix, under its own hash.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/common.sh
source "$here/../common.sh"
# shellcheck source=tools/windows/cache.sh
source "$here/cache.sh"

# The same version as Debian's host Qt (qt6-base-dev): its moc, rcc and uic
# build for the cross Qt (QT_HOST_PATH).
SOURCE=qt6-base=6.4.2+dfsg-10
HOST=x86_64-w64-mingw32

key=$(corvath_cache_key "$here/qt.sh" "$here/cache.sh" "$here/../../cmake/mingw-w64.cmake" -- \
    "$SOURCE" "$(corvath_deb_version qt6-base-dev-tools)" "$($HOST-gcc-posix -dumpfullversion)")
if corvath_cache_entry mingw-qt "$key" "${1:-}"; then
    echo "$prefix"
    exit 0
fi
[ "${1:-}" != --path ] || exit 1

# A build that was stopped keeps its work folder: ninja goes on where it was.
work="$prefix.work"
rm -rf "$prefix"
[ -f "$work/build/build.ninja" ] || rm -rf "$work"
mkdir -p "$prefix" "$work"
log="$work/build.log"
echo "==> Building static qtbase for MinGW-w64 in $prefix (log: $log)" >&2
started=$SECONDS

if [ -f "$work/build/build.ninja" ]; then
    echo "==> resuming the build in $work/build" >&2
else
    echo "==> fetching sources" >&2
    corvath_fetch_sources "$work/src" "$SOURCE" >>"$log" 2>&1 || {
        tail -n 20 "$log" >&2
        exit 1
    }
    src=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n 1)

    echo "==> configuring ($((SECONDS - started)) s)" >&2
    # Debian's source leaves out wintab.h, which the tablet support includes;
    # without OpenGL, 6.4.2's Windows plugin needs dynamic OpenGL off as well.
    # Qt brings its own zlib, libpng, libjpeg, FreeType, HarfBuzz and PCRE2.
    corvath_quiet cmake -S "$src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64.cmake" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_testlib=ON -DFEATURE_zstd=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_sql_sqlite=OFF -DFEATURE_openssl=OFF
fi
echo "==> building ($((SECONDS - started)) s)" >&2
corvath_quiet cmake --build "$work/build" -j"$(nproc)"
corvath_quiet cmake --install "$work/build"

cp "$log" "$prefix/build.log"
rm -rf "$work"
touch "$prefix/.complete"
echo "==> done: $(du -sh "$prefix" | cut -f1) in $((SECONDS - started)) s" >&2
echo "$prefix"
