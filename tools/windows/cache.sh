# shellcheck shell=bash
# Sourced by tools/windows/deps.sh and qt.sh: the cache folder outside the
# checkout, its keys and lock, and fetching Debian source packages.
CORVATH_CACHE_DIR=${CORVATH_CACHE:-$HOME/.cache/corvath}

# corvath_cache_key FILE... -- WORD...: 16 hex digits from the files' contents
# and the words.
corvath_cache_key() {
    local files=() words=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        files+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    words=("$@")
    { cat "${files[@]}"; printf '%s\n' "${words[@]}"; } | sha256sum | cut -c1-16
}

corvath_deb_version() {
    dpkg-query -W -f='${Package}=${Version}' "$1" 2>/dev/null || echo "$1=missing"
}

# Holds an exclusive lock on the cache entry NAME until the script exits, so
# two builds started at once do the work once.
corvath_cache_lock() {
    mkdir -p "$CORVATH_CACHE_DIR"
    exec 9>"$CORVATH_CACHE_DIR/$1.lock"
    flock 9
}

# corvath_cache_entry NAME KEY [--path]: sets $prefix to the entry's folder
# and succeeds when the entry is complete. Without --path it takes the
# entry's lock first, so a caller that goes on to build a missing entry
# builds it alone.
corvath_cache_entry() {
    prefix="$CORVATH_CACHE_DIR/$1-$2"
    [ "${3:-}" = "--path" ] || corvath_cache_lock "$1"
    [ -f "$prefix/.complete" ]
}

corvath_sudo() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: need root to run: $*" >&2
        return 1
    fi
}

# The Debian release whose source packages deps.sh and qt.sh pin, whatever
# release the system runs: a pinned version is fetched from its suites.
CORVATH_DEB_SRC_SUITE=bookworm

# Adds deb-src lines for CORVATH_DEB_SRC_SUITE (and its updates and security
# suites) when apt cannot fetch the source package PACKAGE=VERSION yet.
corvath_enable_deb_src() {
    local list=/etc/apt/sources.list.d/corvath-deb-src.sources suite=$CORVATH_DEB_SRC_SUITE
    if apt-get source --print-uris "$1" >/dev/null 2>&1; then
        return 0
    fi
    if [ ! -f "$list" ]; then
        echo "adding $list" >&2
        corvath_sudo tee "$list" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    fi
    corvath_sudo apt-get update -qq
}

# corvath_fetch_sources DIR PACKAGE=VERSION...: downloads each source package
# and unpacks it (Debian's patches applied) into DIR/PACKAGE-UPSTREAMVERSION.
corvath_fetch_sources() {
    local dir=$1 pv
    shift
    mkdir -p "$dir"
    corvath_enable_deb_src "$1"
    for pv in "$@"; do
        (cd "$dir" && apt-get source --download-only "$pv") || {
            echo "error: cannot download the source package $pv" >&2
            return 1
        }
    done
    local dsc
    for dsc in "$dir"/*.dsc; do
        (cd "$dir" && dpkg-source --no-check -x "$(basename "$dsc")")
    done
}
