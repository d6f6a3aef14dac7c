#!/bin/bash
# Delta updates against the whole download and zsync, on the same files and
# the same nginx, in the same run:
#   1. block sizes: bytes on the wire for the scattered case with tables of
#      1 to 16 KiB blocks (how the default was chosen);
#   2. four new versions of a 256 MiB file, each fetched by an old client
#      whole (no delta data), by delta, and by zsync (zsyncmake on the new
#      file, zsync -i OLD), unlimited and with nginx limit_rate 4m:
#        scattered  40 overwrites of ~33 KB (~0.5 %), 3 insertions, a deletion
#        appended   the same plus one appended block of 16 MiB
#        rewritten  entirely new bytes
#        front      its first quarter rewritten, the rest as it was
#      Each fetch runs DELTA_BENCH_RUNS times (default 3): the median time.
#   3. peak resident memory of corvath-update rebuilding a 4 GiB file;
#   4. publishing ~1 GiB (four 256 MiB files) with and without delta data.
# Bytes on the wire are nginx's $bytes_sent (bodies and headers). Needs
# ~20 GiB free under $BENCH_DIR (default: a new folder in /tmp). Measure a
# build without sanitizers.
#
#   bench/delta_bench.sh [BUILD_DIR]       (default: build/rel)
#   DELTA_BENCH_MIB=64 DELTA_BENCH_BIG=0 bench/delta_bench.sh   (quicker)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/rel}" && pwd)
update="$build/bin/corvath-update"
mkmanifest="$build/bin/corvath-mkmanifest"
source "$here/bench/bench_common.sh"
bench_workdir delta
mib=${DELTA_BENCH_MIB:-256}
runs=${DELTA_BENCH_RUNS:-3}
cases="scattered appended rewritten front"
command -v zsync > /dev/null || { echo "zsync is missing (apt-get install zsync)" >&2; exit 1; }

make_versions() { python3 "$here/bench/pack_versions.py" "$@"; }

# COMMAND...: runs one fetch and prints "seconds bytes requests peak_kib".
measure() {
    local from t0 t1
    from=$(log_lines)
    t0=$(now)
    /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/fetch.out"
    t1=$(now)
    sleep 0.2  # nginx writes the last log line after the answer
    printf '%s %s %s\n' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')" \
        "$(wire_since "$from")" "$(cat "$work/rss")"
}

fresh_client() { # CASE: a client holding the old file
    rm -rf "$work/client"
    mkdir -p "$work/client/element"
    cp "$work/old.bin" "$work/client/element/pack.pck"
    sync
}
# CASE METHOD (whole, delta or zsync): prints the figures, checks the result
run_once() {
    fresh_client
    local r result="$work/client/element/pack.pck"
    case $2 in
        whole) r=$(measure "$update" --client "$work/client" --base-url "$base/$1/plain") ;;
        delta) r=$(measure "$update" --client "$work/client" --base-url "$base/$1/patch") ;;
        zsync) r=$(cd "$work/client" && measure zsync -q -i element/pack.pck -o zsync.out \
                       "$base/$1/zsync/pack.pck.zsync")
               result="$work/client/zsync.out" ;;
    esac
    cmp -s "$work/versions/$1.bin" "$result" || { echo "$2 $1: wrong result" >&2; exit 1; }
    echo "$r"
}
# CASE METHOD: run_once $runs times; the median time, the first run's bytes
# and requests, the highest peak memory.
run_case() {
    local i out=()
    for ((i = 0; i < runs; i++)); do out+=("$(run_once "$@")") || exit 1; done
    local t b n k
    t=$(printf '%s\n' "${out[@]}" | cut -d' ' -f1 | median)
    read -r _ b n _ <<< "${out[0]}"
    k=$(printf '%s\n' "${out[@]}" | cut -d' ' -f4 | sort -n | tail -1)
    echo "$t $b $n $k"
}

show() { # LABEL "seconds bytes requests peak_kib" FILE_BYTES
    read -r s b n k <<< "$2"
    awk -v l="$1" -v s="$s" -v b="$b" -v n="$n" -v k="$k" -v f="$3" 'BEGIN {
        printf "  %-10s %8.2f s %13d bytes (%6.2f %%) %5d requests  peak %6.1f MiB\n", l, s, b, 100 * b / f, n, k / 1024 }'
}

echo "== generating a $mib MiB file and four new versions under $work"
head -c $((mib * 1048576)) /dev/urandom > "$work/old.bin"
mkdir -p "$work/versions"
make_versions "$work/old.bin" "$work/versions"
for c in $cases; do
    mkdir -p "$work/$c/src/element" "$work/$c/zsync"
    ln "$work/versions/$c.bin" "$work/$c/src/element/pack.pck"
    "$mkmanifest" "$work/$c/src" "$work/$c/patch" > /dev/null
    "$mkmanifest" --delta-block 0 "$work/$c/src" "$work/$c/plain" > /dev/null
    (cd "$work/$c/zsync" && zsyncmake -u ../patch/files/element/pack.pck -o pack.pck.zsync \
        "$work/$c/src/element/pack.pck" 2> /dev/null)
done
serve_patch "$work"

echo "== 1. block size, scattered case, unlimited"
for bs in 1024 2048 4096 8192 16384; do
    mkdir -p "$work/bs$bs"
    "$mkmanifest" --delta-block "$bs" "$work/scattered/src" "$work/bs$bs/patch" > /dev/null
    table=$(find "$work/bs$bs/patch/delta" -type f -printf '%s')
    fresh_client
    r=$(measure "$update" --client "$work/client" --base-url "$base/bs$bs/patch")
    cmp -s "$work/versions/scattered.bin" "$work/client/element/pack.pck"
    read -r s b n k <<< "$r"
    awk -v bs="$bs" -v t="$table" -v s="$s" -v b="$b" -v f="$((mib * 1048576))" 'BEGIN {
        printf "  block %5d: table %8d bytes (%.3f %% of the file), wire %9d bytes (%.2f %%), %.2f s\n", bs, t, 100 * t / f, b, 100 * b / f, s }'
    rm -rf "$work/bs$bs"
done

for rate in 0 4m; do
    export NGINX_LIMIT_RATE=$rate
    serve_patch "$work"
    echo "== 2. $mib MiB file, nginx limit_rate $rate"
    for c in $cases; do
        size=$(stat -c %s "$work/versions/$c.bin")
        echo " $c ($size bytes)"
        # At 4m the whole download costs the same for every case: once.
        if [ "$rate" = 0 ] || [ "$c" = scattered ]; then
            w=$(run_case "$c" whole); show whole "$w" "$size"
        fi
        d=$(run_case "$c" delta); show delta "$d" "$size"
        if [ "$rate" = 0 ] || [ "$c" = scattered ] || [ "$c" = appended ]; then
            z=$(run_case "$c" zsync); show zsync "$z" "$size"
        fi
        if [ "$rate" = 0 ] || [ "$c" = scattered ]; then
            read -r ws _ <<< "$w"; read -r ds db _ <<< "$d"
            echo "    delta is $(ratio "$ws" "$ds")x as fast as the whole download"
        fi
        if [ "$rate" = 0 ] || [ "$c" = scattered ] || [ "$c" = appended ]; then
            read -r _ zb _ <<< "$z"; read -r _ db _ <<< "$d"
            echo "    delta's bytes / zsync's: $(ratio "$db" "$zb")"
        fi
    done
done
unset NGINX_LIMIT_RATE
serve_patch "$work"
rm -rf "$work/client"

echo "== 4. publishing ~1 GiB in four files"
mkdir -p "$work/pub/element"
ln "$work/old.bin" "$work/pub/element/a.pck"
for c in scattered appended rewritten; do ln "$work/versions/$c.bin" "$work/pub/element/$c.pck"; done
du -sh "$work/pub" | cut -f1
cat "$work/pub/element/"* > /dev/null
quiet() { "$@" > /dev/null; }
plain_t=(); delta_t=()
for _ in 1 2 3; do
    rm -rf "$work/pubout"; sync
    plain_t+=("$(seconds_of quiet "$mkmanifest" --delta-block 0 "$work/pub" "$work/pubout")")
    rm -rf "$work/pubout"; sync
    delta_t+=("$(seconds_of quiet "$mkmanifest" "$work/pub" "$work/pubout")")
done
tp=$(printf '%s\n' "${plain_t[@]}" | median); td=$(printf '%s\n' "${delta_t[@]}" | median)
echo "  without delta data: ${plain_t[*]} s   with: ${delta_t[*]} s"
echo "  medians ${tp}s / ${td}s: ratio $(ratio "$td" "$tp") (at most 2)"
du -sb "$work/pubout/delta" | awk '{ printf "  delta data: %d bytes\n", $1 }'
rm -rf "$work/pub" "$work/pubout" "$work/versions"

if [ "${DELTA_BENCH_BIG:-1}" = 1 ]; then
    echo "== 3. peak memory rebuilding a 4 GiB file"
    big="$work/big"
    mkdir -p "$big/src/element" "$big/client/element"
    head -c $((4096 * 1048576)) /dev/urandom > "$big/client/element/pack.pck"
    cp "$big/client/element/pack.pck" "$big/src/element/pack.pck"
    python3 - "$big/src/element/pack.pck" <<'PY'
import random, sys
rnd = random.Random(7)
with open(sys.argv[1], "r+b") as f:
    f.seek(0, 2); n = f.tell()
    for _ in range(40):
        f.seek(rnd.randrange(0, n - 40000)); f.write(rnd.randbytes(33000))
PY
    "$mkmanifest" "$big/src" "$big/patch" > /dev/null
    sha=$(sha256sum "$big/src/element/pack.pck" | cut -d' ' -f1)
    rm "$big/src/element/pack.pck"
    serve_patch "$big/patch"
    from=$(log_lines)
    /usr/bin/time -v "$update" --client "$big/client" --base-url "$base" > /dev/null 2> "$work/time-v"
    echo "  $(grep -E 'Maximum resident' "$work/time-v" | sed 's/^\s*//')  (goal < 65536 kbytes)"
    echo "  $(grep -E 'Elapsed' "$work/time-v" | sed 's/^\s*//')"
    echo "  wire: $(wire_since "$from") (bytes requests)"
    [ "$(sha256sum "$big/client/element/pack.pck" | cut -d' ' -f1)" = "$sha" ] && echo "  rebuilt file exact"
fi
