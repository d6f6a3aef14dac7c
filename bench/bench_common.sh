# Sourced by the benchmark scripts: timing, ratios, a scratch folder removed
# at exit (unless BENCH_DIR names one to keep), and nginx serving a patch.
#
#   bench_workdir NAME    sets $work; cleans it up, and nginx, at exit
#   serve_patch DIR       (re)starts nginx on DIR at a free port, sets $base

bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds_of() { # COMMAND...: runs it, prints its wall time in seconds
    local t0 t1
    t0=$(now)
    "$@"
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

nginx_pid=
bench_cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    [ -z "${BENCH_DIR:-}" ] && rm -rf "$work"
    true
}
bench_workdir() {
    work=${BENCH_DIR:-$(mktemp -d "/tmp/corvath-$1-bench.XXXXXX")}
    mkdir -p "$work"
    trap bench_cleanup EXIT
}

serve_patch() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" && wait "$nginx_pid" 2>/dev/null || true
    local port
    port=$(free_port)
    "$bench_repo/tools/patch_server/nginx_serve.sh" "$1" "$work/nginx" "$port" > "$work/nginx.out" 2>&1 &
    nginx_pid=$!
    base="http://127.0.0.1:$port"
    for _ in $(seq 100); do curl -s -o /dev/null "$base/" && return; sleep 0.05; done
    echo "nginx did not start" >&2; exit 1
}
