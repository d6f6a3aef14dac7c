#!/bin/bash
# Mirrors with failover, three nginx servers on loopback, corvath-update
# against each layout in the same run (ratios against the layout named):
#   a. the base URL refuses connections and a mirror trickles at 50 KB/s
#      beside the good one: time against the good mirror alone (goal <= 1.2);
#   b. three mirrors at 4 MB/s each: throughput against one of them (goal
#      >= 2.5);
#   c. the base URL serves altered bytes of every file: bytes it sent against
#      one file's size (goal <= 1, plus headers).
# The update is BENCH_MB megabytes (default 200) in 20 files; the good mirror
# of a. and c. serves at GOOD_RATE (nginx units, default 4m) so that the time
# is a download's, not the disk's. nginx lets the first second's worth of
# each answer go unthrottled: files much smaller than the rate are not slowed.
#
#   bench/mirror_bench.sh [BUILD_DIR]       (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
update="$build/bin/corvath-update"
mkmanifest="$build/bin/corvath-mkmanifest"
source "$here/bench/bench_common.sh"
bench_workdir mirror
mb=${BENCH_MB:-200}
good_rate=${GOOD_RATE:-4m}

pids=()
stop_servers() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'stop_servers; bench_cleanup' EXIT

# serve NAME ROOT RATE: nginx on ROOT at RATE per connection; sets $url.
# Several run at once: each is stopped by its own pid.
serve() {
    NGINX_LIMIT_RATE=$3 corvath_start_nginx "$2" "$work/$1"
    pids+=("$NGINX_PID")
    NGINX_PID=
    url=$NGINX_URL
}
sent_by() { awk '{ b += $NF } END { printf "%d", b }' "$work/$1/access.log" 2>/dev/null || echo 0; }

# run_update BASE MIRRORS: seconds of one update of a fresh client.
run_update() {
    rm -rf "$work/client"
    mkdir -p "$work/client/element"
    local t0 t1
    t0=$(now)
    CORVATH_UPDATER_MIRRORS=$2 "$update" --client "$work/client" --base-url "$1" |
        tail -n 1 | grep -q '"type":"done"'
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

echo "== publishing $mb MB in 20 files under $work"
src="$work/src"
mkdir -p "$src/element"
for i in $(seq -w 1 20); do head -c $((mb * 1000000 / 20)) /dev/urandom > "$src/element/f$i.pck"; done
"$mkmanifest" "$src" "$work/patch" > /dev/null
# The altered copy: the same manifest, one byte of every file changed.
cp -r "$work/patch" "$work/altered"
for f in "$work"/altered/files/element/*.pck; do printf 'X' | dd of="$f" bs=1 seek=4096 conv=notrunc status=none; done
refused="http://127.0.0.1:$(corvath_free_port)"

echo "== a. refusing base URL, 50 KB/s trickler, good mirror at $good_rate"
serve good "$work/patch" "$good_rate"; good=$url
serve slow "$work/patch" 50k; slow=$url
alone=$(run_update "$good" "")
hostile=$(run_update "$refused" "$slow,$good")
echo "good mirror alone: ${alone} s; with the refusing base URL and the trickler: ${hostile} s"
echo "a. time ratio (goal <= 1.2): $(ratio "$hostile" "$alone")"
stop_servers

echo "== b. three mirrors at 4 MB/s"
serve m1 "$work/patch" 4m; m1=$url
serve m2 "$work/patch" 4m; m2=$url
serve m3 "$work/patch" 4m; m3=$url
one=$(run_update "$m1" "")
three=$(run_update "$m1" "$m2,$m3")
echo "one mirror: ${one} s; three: ${three} s"
echo "b. throughput ratio (goal >= 2.5): $(ratio "$one" "$three")"
stop_servers

echo "== c. base URL serving altered bytes, good mirror beside it"
serve bad "$work/altered" 0; bad=$url
serve good2 "$work/patch" "$good_rate"; good2=$url
before=$(sent_by bad)
t=$(run_update "$bad" "$good2")
sent=$(( $(sent_by bad) - before ))
file=$((mb * 1000000 / 20))
manifest=$(stat -c %s "$work/altered/manifest.json")
echo "update ${t} s; the altered server sent $sent bytes (manifest $manifest), one file is $file"
echo "c. files' worth sent by the altered server (goal <= 1): $(ratio $((sent - manifest)) "$file")"
