#!/usr/bin/env bash
# Builds the static MinGW-w64 prefix the Windows build links against, from
# Debian's own source packages: OpenSSL, curl (HTTP and HTTPS on that
# OpenSSL, nothing else), libzip, zstd, zlib (libz-mingw-w64-dev), GoogleTest
# (/usr/src/googletest), the whole cpp-httplib header and nlohmann-json.
#
#   tools/windows/deps.sh            builds the prefix when missing, prints its path
#   tools/windows/deps.sh --path     prints the path only; exits 1 when not built
#
# The prefix lives outside the checkout, in ${CORVATH_CACHE:-~/.cache/corvath},
# under a name made from a hash of this script, the pinned source versions and
# the compiler, so a fresh clone reuses it and any change builds a new one.
# Progress goes to stderr and the full log to the prefix's build folder; the
# only line on stdout is the prefix's path.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/common.sh
source "$here/../common.sh"
# shellcheck source=tools/windows/cache.sh
source "$here/cache.sh"

# Versions that exist on deb.debian.org (the newest security .dsc may not).
SOURCES=(
    openssl=3.0.17-1~deb12u2
    curl=7.88.1-10+deb12u15
    libzip=1.7.3-1
    libzstd=1.5.4+dfsg2-5
    cpp-httplib=0.11.4+ds-1+deb12u1
)
HOST=x86_64-w64-mingw32

key=$(corvath_cache_key "$here/deps.sh" "$here/cache.sh" "$here/../../cmake/mingw-w64.cmake" -- \
    "${SOURCES[@]}" "$(corvath_deb_version libz-mingw-w64-dev)" \
    "$(corvath_deb_version nlohmann-json3-dev)" "$(corvath_deb_version googletest)" \
    "$($HOST-gcc-posix -dumpfullversion)")
if corvath_cache_entry mingw-deps "$key" "${1:-}"; then
    echo "$prefix"
    exit 0
fi
[ "${1:-}" != --path ] || exit 1

work="$prefix.work"
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work"
log="$work/build.log"
echo "==> Building the MinGW-w64 prefix in $prefix (log: $log)" >&2
started=$SECONDS

export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib RC=$HOST-windres
jobs=$(nproc)
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64.cmake"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF)

step() {
    echo "==> $1 ($((SECONDS - started)) s)" >&2
    echo "==> $1" >>"$log"
}

step "fetching sources"
corvath_fetch_sources "$work/src" "${SOURCES[@]}" >>"$log" 2>&1 || {
    tail -n 20 "$log" >&2
    exit 1
}
src() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }

step "zlib"
mkdir -p "$prefix/include" "$prefix/lib"
cp /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$prefix/include/"
# The static library only: with the import library beside it, CMake would
# link zlib1.dll.
cp /usr/$HOST/lib/libz.a "$prefix/lib/"

step "OpenSSL"
(
    cd "$(src openssl)"
    # The configuration folder is compiled in and read at start-up; on
    # Windows it must be one only administrators can write, never a path a
    # user could create (a planted openssl.cnf). Nothing is loaded at run
    # time: no engines, no provider modules, no DSO support at all. Neither
    # curl's HTTPS nor the signatures use the algorithms and protocols left
    # out, and leaving them out saves a good part of the build.
    corvath_quiet ./Configure mingw64 no-shared no-module no-dso no-tests no-engine no-legacy \
        no-capieng no-ui-console no-aria no-bf no-camellia no-cast no-cms no-comp no-ct \
        no-dsa no-ec2m no-gost no-idea no-mdc2 no-ocb no-rc2 no-rc4 no-rmd160 no-scrypt \
        no-seed no-siphash no-sm2 no-sm3 no-sm4 no-srp no-ts no-whirlpool no-ssl3 no-dtls \
        --prefix="$prefix" --libdir=lib \
        "--openssldir=C:/Program Files/Common Files/SSL"
    corvath_quiet make -j"$jobs" build_libs
    corvath_quiet make install_dev
)

step "curl"
(
    cd "$(src curl)"
    corvath_quiet cmake -S . -B build "${cmake_cross[@]}" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
        -DENABLE_MANUAL=OFF -DCURL_DISABLE_ALTSVC=ON -DENABLE_UNIX_SOCKETS=OFF
    corvath_quiet cmake --build build -j"$jobs"
    corvath_quiet cmake --install build
)

step "libzip"
(
    cd "$(src libzip)"
    corvath_quiet cmake -S . -B build "${cmake_cross[@]}" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_COMMONCRYPTO=OFF -DBUILD_TOOLS=OFF \
        -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    corvath_quiet cmake --build build -j"$jobs"
    corvath_quiet cmake --install build
)

step "zstd"
(
    # The library alone, with the CMake package the build finds it by
    # (zstd::libzstd_static). Frames from before zstd 0.8 are never read.
    cd "$(src libzstd)"
    corvath_quiet cmake -S build/cmake -B build/cross "${cmake_cross[@]}" -DZSTD_BUILD_STATIC=ON \
        -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
        -DZSTD_LEGACY_SUPPORT=OFF
    corvath_quiet cmake --build build/cross -j"$jobs"
    corvath_quiet cmake --install build/cross
)

step "GoogleTest"
corvath_quiet cmake -S /usr/src/googletest -B "$work/googletest" "${cmake_cross[@]}" \
    -Dgtest_disable_pthreads=OFF
corvath_quiet cmake --build "$work/googletest" -j"$jobs"
corvath_quiet cmake --install "$work/googletest"

step "cpp-httplib and nlohmann-json"
cp "$(src cpp-httplib)/httplib.h" "$prefix/include/"
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

cp "$log" "$prefix/build.log"
rm -rf "$work"
touch "$prefix/.complete"
echo "==> done: $(du -sh "$prefix" | cut -f1) in $((SECONDS - started)) s" >&2
echo "$prefix"
