# shellcheck shell=bash
# Sourced by the scripts of tools/, tools/windows/ and bench/: the shell
# helpers they share.
#
#   corvath_free_port              prints a TCP port free on 127.0.0.1
#   corvath_quiet COMMAND...       runs COMMAND, its output appended to $log
#   corvath_start_nginx ROOT WORK  nginx serving ROOT; sets NGINX_PID, NGINX_URL
#   corvath_stop_nginx             stops the nginx started last
#   corvath_wine_prefix DIR        a Wine prefix of our own in DIR
corvath_tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

corvath_free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs COMMAND at the lowest priority with its output appended to $log. When
# it fails, shows the log's last lines and returns 1, which ends a script
# under `set -e`.
corvath_quiet() {
    nice -n 19 "$@" >>"$log" 2>&1 || {
        echo "error: failed: $*; last lines of $log:" >&2
        tail -n 30 "$log" >&2
        return 1
    }
}

# corvath_start_nginx ROOT WORK: nginx serving the folder ROOT on a free
# loopback port, over HTTPS when NGINX_TLS_CERT and NGINX_TLS_KEY name a
# certificate and its key, with its files in the folder WORK and its output
# in WORK.out. Returns once it answers, with NGINX_PID and NGINX_URL
# ("http://127.0.0.1:PORT") set; returns 1 when it does not start.
NGINX_PID=
corvath_start_nginx() {
    local port scheme=http
    port=$(corvath_free_port)
    [ -n "${NGINX_TLS_CERT:-}" ] && scheme=https
    "$corvath_tools_dir/patch_server/nginx_serve.sh" "$1" "$2" "$port" >"$2.out" 2>&1 &
    NGINX_PID=$!
    NGINX_URL="$scheme://127.0.0.1:$port"
    for _ in $(seq 200); do
        curl -sk -o /dev/null "$NGINX_URL/" && return 0
        kill -0 "$NGINX_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "error: nginx did not start; see $2.out" >&2
    corvath_stop_nginx
    return 1
}

corvath_stop_nginx() {
    [ -n "$NGINX_PID" ] || return 0
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=
}

# corvath_wine_prefix DIR: exports WINEPREFIX=DIR and the settings every
# Wine run of the scripts takes, and makes the prefix when it is missing
# (its first start takes a while; the log is wineboot.log beside DIR). No
# Mono or Gecko: the programs run here need neither, and their installers
# would ask. Wine reads Unix file names in the locale's encoding: UTF-8.
corvath_wine_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    local log
    log="$(dirname "$1")/wineboot.log"
    timeout 600 wineboot --init >"$log" 2>&1 || {
        echo "error: Wine cannot create its prefix in $1; see $log" >&2
        return 1
    }
}
