# shellcheck shell=bash
# Sourced by the benchmark scripts: timing, ratios, a scratch folder removed
# at exit (unless BENCH_DIR names one to keep), and nginx serving a patch.
#
#   bench_workdir NAME    sets $work; cleans it up, and nginx, at exit
#   serve_patch DIR       (re)starts nginx on DIR at a free port, sets $base
#   log_lines             the lines of nginx's access log so far
#   wire_since LINES      "bytes requests" nginx sent after line LINES of its
#                         log ($bytes_sent: bodies and headers)

bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/common.sh
source "$bench_repo/tools/common.sh"

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds_of() { # COMMAND...: runs it, prints its wall time in seconds
    local t0 t1
    t0=$(now)
    "$@"
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

bench_cleanup() {
    corvath_stop_nginx
    [ -z "${BENCH_DIR:-}" ] && rm -rf "$work"
    true
}
bench_workdir() {
    work=${BENCH_DIR:-$(mktemp -d "/tmp/corvath-$1-bench.XXXXXX")}
    mkdir -p "$work"
    trap bench_cleanup EXIT
}

serve_patch() {
    corvath_stop_nginx
    corvath_start_nginx "$1" "$work/nginx"
    base=$NGINX_URL
}

log_lines() { [ -f "$work/nginx/access.log" ] && wc -l < "$work/nginx/access.log" || echo 0; }
wire_since() {
    tail -n +"$(($1 + 1))" "$work/nginx/access.log" | awk '{ b += $NF; n++ } END { printf "%d %d", b, n }'
}
