#!/bin/bash
# Update engine figures, each measured side by side with a peer tool in the
# same run (higher ratio = we are faster):
#   1. check pass over ~1 GiB in ~1000 files, page cache warm, nothing to
#      fetch, against one openssl SHA-256 stream over the same files (one core
#      via taskset, then both cores);
#   2. downloading the same ~1 GiB from nginx on loopback against one curl
#      process fetching each file with -o, one after the other; and against
#      the same curl followed by `sync -d` of every file it wrote and `sync`
#      of its folders, which is the promise corvath-update keeps (each file's
#      data on the disk before its new name, its folder synced before "done")
#      and plain curl does not;
#   3. peak resident memory of corvath-update fetching one 2 GiB file, and one
#      64 MiB file.
# Needs ~7 GiB of free space under $BENCH_DIR (default: a new folder in /tmp).
#
#   bench/update_bench.sh [BUILD_DIR]       (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
update="$build/bin/corvath-update"
mkmanifest="$build/bin/corvath-mkmanifest"
source "$here/bench/bench_common.sh"
bench_workdir update

run_update() { # CLIENT, prints seconds; fails unless the run ended "done"
    local t0 t1
    t0=$(now)
    "$update" --client "$1" --base-url "$base" | tail -n 1 | grep -q '"type":"done"'
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

echo "== generating ~1 GiB in 1000 files under $work"
src="$work/src"
mkdir -p "$src/element"
head -c $((1024 * 1048576)) /dev/urandom | (cd "$src/element" && split -b 1048576 -a 4 -d - f)
for f in "$src"/element/f*; do
    n=${f##*/f}; d="$src/element/d${n:2:2}"; mkdir -p "$d"; mv "$f" "$d/"
done
"$mkmanifest" "$src" "$work/patch" > /dev/null
serve_patch "$work/patch"

echo "== 1. check pass, nothing to fetch"
cp -al "$src" "$work/same"
find "$src" -type f -print0 | xargs -0 cat > /dev/null
files=$(cd "$src" && find . -type f | sort)
t_ssl=$( { t0=$(now); (cd "$src" && echo "$files" | xargs openssl dgst -sha256 > /dev/null); t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'; } )
t_one=$(taskset -c 0 bash -c "$(declare -f now run_update); update='$update' base='$base' run_update '$work/same'")
t_all=$(run_update "$work/same")
echo "openssl dgst -sha256: ${t_ssl}s   corvath-update one core: ${t_one}s   both cores: ${t_all}s"
echo "ratio one core: $(ratio "$t_ssl" "$t_one")   (at least 1.0)"
echo "ratio two cores: $(ratio "$t_ssl" "$t_all")  (goal 1.7)"

echo "== 2. download ~1 GiB from nginx on loopback"
rm -rf "$work/curl" "$work/fresh"
# one curl process fetching every file in turn: no per-file start-up either
(cd "$src" && echo "$files" | sed 's|^\./||' | while read -r f; do
    printf 'url = "%s/files/%s"\noutput = "%s/curl/%s"\n' "$base" "$f" "$work" "$f"
done) > "$work/curl.cfg"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
time_curl() {
    rm -rf "$work/curl"; sync
    local t0 t1
    t0=$(now)
    curl -s -f --create-dirs -K "$work/curl.cfg"
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
time_curl_synced() {
    rm -rf "$work/curl"; sync
    seconds_of sh -c 'curl -s -f --create-dirs -K "$1/curl.cfg" &&
        find "$1/curl" -type f -print0 | xargs -0 sync -d &&
        find "$1/curl" -type d -print0 | xargs -0 sync' sh "$work"
}
time_update() {
    rm -rf "$work/fresh"; mkdir -p "$work/fresh"; sync
    run_update "$work/fresh"
}
# Alternating rounds, each after a sync, so neither tool pays for the
# other's dirty pages being written back; the medians are compared.
curl_times=(); synced_times=(); upd_times=()
for _ in 1 2 3 4 5; do
    curl_times+=("$(time_curl)")
    synced_times+=("$(time_curl_synced)")
    upd_times+=("$(time_update)")
done
diff -rq "$src" "$work/fresh" > /dev/null
t_curl=$(printf '%s\n' "${curl_times[@]}" | median)
t_synced=$(printf '%s\n' "${synced_times[@]}" | median)
t_upd=$(printf '%s\n' "${upd_times[@]}" | median)
echo "curl -o, one process: ${curl_times[*]} s"
echo "curl -o, then synced: ${synced_times[*]} s"
echo "corvath-update:       ${upd_times[*]} s"
echo "medians: curl ${t_curl}s   curl synced ${t_synced}s   corvath-update ${t_upd}s"
echo "ratio to curl, its data left in the page cache: $(ratio "$t_curl" "$t_upd")"
echo "ratio to curl with the same durability: $(ratio "$t_synced" "$t_upd")  (at least 0.9, goal 1.1)"
rm -rf "$work/curl" "$work/fresh" "$work/same"

echo "== 3. peak resident memory while downloading one file"
peak() { # SIZE_MIB, sets $rss_mib
    local dir="$work/mem$1"
    mkdir -p "$dir/src/element"
    head -c $(($1 * 1048576)) /dev/urandom > "$dir/src/element/big.pck"
    "$mkmanifest" "$dir/src" "$dir/patch" > /dev/null
    serve_patch "$dir/patch"
    mkdir -p "$dir/client"
    /usr/bin/time -f %M -o "$dir/rss" "$update" --client "$dir/client" --base-url "$base" > /dev/null
    cmp -s "$dir/src/element/big.pck" "$dir/client/element/big.pck"
    rss_mib=$(awk '{ printf "%.1f", $1 / 1024 }' "$dir/rss")
    rm -rf "$dir"
}
peak 64; m64=$rss_mib
peak 2048; m2g=$rss_mib
echo "peak RSS, 64 MiB file: ${m64} MiB   2 GiB file: ${m2g} MiB   (at most 64, goal 24, within 8 of each other)"
