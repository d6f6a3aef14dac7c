# Sourced by ./run and ./test: installs the Debian packages the build, the
# tests and the demo need, only when one is missing.
CORVATH_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libzip-dev libzstd-dev
  libcpp-httplib-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  qt6-translations-l10n ccache fonts-wqy-microhei xvfb xauth x11-apps imagemagick nginx zip unzip curl qrencode zbar-tools openssl xdotool
  python3 zsync g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 ninja-build dpkg-dev strace
)

# ccache keys on the compiler's command line and its folder. Paths below the
# checkout are made relative and the folder is left out, so a fresh clone on
# the same machine (as CI makes) finds what an earlier clone compiled.
if [ -n "${CORVATH_ROOT:-}" ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$CORVATH_ROOT}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi

corvath_missing_packages() {
  local p
  for p in "${CORVATH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

corvath_install_deps() {
  local missing
  missing=$(corvath_missing_packages)
  [ -z "$missing" ] && return 0
  echo "==> Installing missing packages: $(echo $missing | tr '\n' ' ')"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "error: these packages are missing and this user cannot install them (not root, no sudo):" >&2
      echo "  $missing" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get update -qq >/tmp/corvath-apt.log 2>&1 ||
     ! $sudo apt-get install -y -qq --no-install-recommends $missing >>/tmp/corvath-apt.log 2>&1; then
    echo "error: could not install the packages: $(echo $missing | tr '\n' ' ')" >&2
    echo "  apt-get said (last lines of /tmp/corvath-apt.log):" >&2
    tail -n 5 /tmp/corvath-apt.log | sed 's/^/    /' >&2
    return 1
  fi
}

# Configures and builds a build folder: corvath_build DIR [cmake args...]
# The options go to CMake on every run, so a changed one (CI's -Werror) takes
# effect in an existing folder too; with nothing changed this costs a second.
corvath_build() {
  local dir=$1; shift
  # ccache makes a rebuild after switching branches, or a second clone on
  # the same machine (see CCACHE_BASEDIR above), cost seconds instead of
  # minutes.
  local launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$CORVATH_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >"$dir.configure.log" 2>&1 || {
    echo "error: CMake could not configure $dir; see $dir.configure.log" >&2; tail -n 20 "$dir.configure.log" >&2; return 1; }
  cmake --build "$dir" -j "$(nproc)"
}
