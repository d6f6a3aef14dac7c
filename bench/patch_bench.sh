#!/bin/bash
# Updating a client from one real release to the next, every method on the
# same nginx in the same run. Inputs: release pairs of Debian packages
# (apt-get download, dpkg -x, symbolic links dropped) and the synthetic pack
# file of delta_bench.sh (its "scattered" version). Methods, for the files
# that changed (files the old release lacks are fetched whole by the methods
# that work file by file):
#   whole      every changed file, one curl process
#   zsync      zsyncmake per changed file; zsync -i OLD
#   zchunk     zck per changed file; the client makes OLD.zck, then zckdl -s
#              and unzck
#   casync     casync make --compression=zstd over the new tree; casync
#              extract --seed with the old tree
#   zstd       zstd -19 --long --patch-from per changed file, made by the
#              publisher; the client fetches the patches, then zstd -d
#   today      corvath-mkmanifest (block tables), corvath-update
#   alone      corvath-mkmanifest --patch-depth 3, the new release only
#   in-turn    the old release published, then the new one over it with
#              --patch-depth 3
# "alone" and "in-turn" print n/a when corvath-mkmanifest has no
# --patch-depth. Per method: bytes on the wire and requests (nginx's log,
# $bytes_sent: bodies and headers), the time at 4 MiB/s (bytes / 4 MiB/s
# unless PATCH_BENCH_LIMIT=1 makes nginx limit_rate 4m and measures it), the
# client's wall time, CPU seconds (user + system, every process) and peak
# resident memory (the largest process; /usr/bin/time).
#
# Downloads, unpacked trees and what the publishers made stay in
# $PATCH_BENCH_CACHE (default ~/.cache/corvath-bench; ~3 GiB); clients are
# made in its work/ folder and removed. Measure a build without sanitizers.
#
#   bench/patch_bench.sh [BUILD_DIR]          (default: build/rel)
#   PATCH_BENCH_PAIRS="openjdk pack" bench/patch_bench.sh   (some pairs only)
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/rel}" && pwd)
update="$build/bin/corvath-update"
mkmanifest="$build/bin/corvath-mkmanifest"
source "$here/bench/bench_common.sh"
cache=${PATCH_BENCH_CACHE:-$HOME/.cache/corvath-bench}
BENCH_DIR=$cache/work
bench_workdir patch
trees="$here/bench/patch_trees.py"
rate=4194304

# NAME PACKAGE OLD_VERSION NEW_VERSION; "pack" is the synthetic pack file.
ALL_PAIRS=(
    "openjdk openjdk-17-jre-headless 17.0.19+10-1~deb12u2 17.0.21.1+2-1~deb12u1"
    "libssl3 libssl3 3.0.20-1~deb12u2 3.0.22-1~deb12u2"
    "tzdata tzdata 2026b-0+deb12u1 2026f-0+deb12u1"
    "pack - - -"
)
METHODS="whole zsync zchunk casync zstd today alone in-turn"

install_peers() {
    source "$here/tools/deps.sh"
    CORVATH_PACKAGES=(zsync zchunk casync zstd curl nginx time)
    corvath_install_deps
}

# NAME PACKAGE VERSION: $cache/trees/NAME/VERSION, the package unpacked, no
# links.
unpack() {
    local dir="$cache/trees/$1/$3"
    [ -f "$dir.done" ] && { echo "$dir"; return; }
    mkdir -p "$cache/debs"
    local deb
    deb=$(find "$cache/debs" -name "${2}_${3#*:}_*.deb" | head -n 1)
    if [ -z "$deb" ]; then
        (cd "$cache/debs" && apt-get download "$2=$3" > /dev/null 2>&1) || {
            echo "error: cannot download $2=$3 (apt-cache madison $2 lists what the mirror has)" >&2
            return 1
        }
        deb=$(find "$cache/debs" -name "${2}_${3#*:}_*.deb" | head -n 1)
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    dpkg -x "$deb" "$dir"
    find "$dir" -type l -delete
    touch "$dir.done"
    echo "$dir"
}

# The synthetic pair: a random pack file and delta_bench.sh's scattered
# version of it.
synthetic() {
    local dir="$cache/trees/pack"
    if [ ! -f "$dir.done" ]; then
        rm -rf "$dir"
        mkdir -p "$dir/old/element" "$dir/new/element" "$dir/versions"
        head -c $((256 * 1048576)) /dev/urandom > "$dir/old/element/pack.pck"
        python3 "$here/bench/pack_versions.py" "$dir/old/element/pack.pck" "$dir/versions" > /dev/null
        mv "$dir/versions/scattered.bin" "$dir/new/element/pack.pck"
        rm -rf "$dir/versions"
        touch "$dir.done"
    fi
}

has_patch_depth() { "$mkmanifest" --help 2>&1 | grep -q -- --patch-depth; }

# What each publisher makes, under $pub (served at $base/$name): new/ (the
# new tree, with NAME.zsync and NAME.zck beside each changed file), zstd/
# (PATH.zst patches), casync/, today/, alone/, in-turn/.
publish() {
    local rel had wlog
    rm -rf "$pub"
    mkdir -p "$pub/zstd" "$pub/casync"
    cp -al "$new" "$pub/new"
    while IFS=$'\t' read -r rel had _; do
        (cd "$pub/new/$(dirname "$rel")" && f=$(basename "$rel") &&
            zsyncmake -u "$f" -o "$f.zsync" "$f" 2> /dev/null && zck -o "$f.zck" "$f" > /dev/null)
        [ "$had" = 1 ] || continue
        mkdir -p "$pub/zstd/$(dirname "$rel")"
        wlog=$(window_log "$old/$rel" "$new/$rel")
        zstd -q -19 --single-thread --long="$wlog" --patch-from="$old/$rel" "$new/$rel" \
            -o "$pub/zstd/$rel.zst" 2> /dev/null
    done < "$changed"
    casync make --compression=zstd --store="$pub/casync/store" "$pub/casync/new.caidx" "$new" > /dev/null
    "$mkmanifest" "$new" "$pub/today" > /dev/null
    if has_patch_depth; then
        "$mkmanifest" --patch-depth 3 "$new" "$pub/alone" > /dev/null
        "$mkmanifest" --patch-depth 3 "$old" "$pub/in-turn" > /dev/null
        "$mkmanifest" --patch-depth 3 "$new" "$pub/in-turn" > /dev/null
    fi
}

# OLD NEW: the zstd window that covers the reference and the file (at most
# 2 GiB, zstd's largest).
window_log() {
    local n w=20
    n=$(($(stat -c %s "$1") + $(stat -c %s "$2")))
    while [ $w -lt 31 ] && [ $((1 << w)) -lt "$n" ]; do w=$((w + 1)); done
    echo "$w"
}

# COMMAND...: runs it under /usr/bin/time, adding its CPU seconds to $cpu and
# raising $peak (KiB) to its peak.
timed() {
    local u s m
    "/usr/bin/time" -f "%U %S %M" -o "$work/time" "$@"
    read -r u s m < "$work/time"
    cpu=$(awk -v c="$cpu" -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", c + u + s }')
    [ "$m" -gt "$peak" ] && peak=$m
    true
}

# The client of each method: fetches the new release into $client (a copy
# of the old tree) or, for the methods that work file by file, beside it in
# $out.
client_whole() {
    local rel had
    while IFS=$'\t' read -r rel had _; do
        printf 'url = "%s/new/%s"\noutput = "%s/%s"\n' "$base" "$rel" "$out" "$rel"
    done < "$changed" > "$work/curl.cfg"
    timed curl -sf --create-dirs -K "$work/curl.cfg"
}
client_zsync() {
    local rel had
    while IFS=$'\t' read -r rel had _; do
        mkdir -p "$out/$(dirname "$rel")"
        if [ "$had" = 1 ]; then
            timed zsync -q -i "$client/$rel" -o "$out/$rel" "$base/new/$rel.zsync"
        else
            timed curl -sf -o "$out/$rel" "$base/new/$rel"
        fi
    done < "$changed"
}
client_zchunk() {
    local rel had
    while IFS=$'\t' read -r rel had _; do
        mkdir -p "$out/$(dirname "$rel")"
        if [ "$had" = 1 ]; then
            # zckdl names its output after the URL, in the current folder
            cd "$out/$(dirname "$rel")"
            timed zck -o "$work/old.zck" "$client/$rel" > /dev/null
            timed zckdl -q -s "$work/old.zck" "$base/new/$rel.zck" > /dev/null
            timed unzck "$(basename "$rel").zck" > /dev/null
            rm "$(basename "$rel").zck"
            cd "$work"
        else
            timed curl -sf -o "$out/$rel" "$base/new/$rel"
        fi
    done < "$changed"
}
client_casync() {
    timed casync extract --seed="$client" --store="$base/casync/store" \
        "$base/casync/new.caidx" "$out" > /dev/null 2>&1
}
client_zstd() {
    local rel had
    while IFS=$'\t' read -r rel had _; do
        if [ "$had" = 1 ]; then
            printf 'url = "%s/zstd/%s.zst"\noutput = "%s/%s.zst"\n' "$base" "$rel" "$out" "$rel"
        else
            printf 'url = "%s/new/%s"\noutput = "%s/%s"\n' "$base" "$rel" "$out" "$rel"
        fi
    done < "$changed" > "$work/curl.cfg"
    timed curl -sf --create-dirs -K "$work/curl.cfg"
    while IFS=$'\t' read -r rel had _; do
        [ "$had" = 1 ] || continue
        timed zstd -q -d --long=31 --patch-from="$client/$rel" "$out/$rel.zst" -o "$out/$rel"
        rm "$out/$rel.zst"
    done < "$changed"
}
client_ours() { # PUBLISHED_DIR
    timed "$update" --client "$client" --base-url "$base/$1" > "$work/update.out"
    tail -n 1 "$work/update.out" | grep -q '"type":"done"' || {
        echo "corvath-update did not finish:" >&2
        tail -n 3 "$work/update.out" >&2
        return 1
    }
}

# METHOD: prints "bytes requests wall cpu peak_kib", or "n/a".
run_method() {
    local m=$1 from t0 t1 result
    case $m in alone | in-turn) has_patch_depth || { echo n/a; return; } ;; esac
    rm -rf "$work/client" "$work/out"
    client="$work/client" out="$work/out"
    cp -a "$old" "$client"
    mkdir -p "$out"
    sync
    cpu=0 peak=0
    from=$(log_lines)
    t0=$(now)
    case $m in
        whole | zsync | zchunk | casync | zstd) "client_$m" ;;
        *) client_ours "$m" ;;
    esac
    t1=$(now)
    sleep 0.2 # nginx writes the last log line after the answer
    result=$out
    case $m in
        whole | zsync | zchunk | zstd) cp -an "$client/." "$out/" ;; # the unchanged files
        casync) ;;
        *) result=$client ;;
    esac
    python3 "$trees" check "$new" "$result" || { echo "$m: wrong result" >&2; return 1; }
    printf '%s %s %s %s\n' "$(wire_since "$from")" \
        "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')" "$cpu" "$peak"
}

# Figures of one pair, one line per method, and the ratios of the goals.
report_pair() {
    local label=$1 total files m r b n wall c k at
    total=$(awk -F'\t' '{ s += $3 } END { print s + 0 }' "$changed")
    files=$(wc -l < "$changed")
    echo "== $label: $files changed files ($(awk -F'\t' '$2 == 0' "$changed" | wc -l) new), $total bytes"
    printf '  %-8s %13s %8s %6s %9s %8s %7s %8s\n' method "wire bytes" share requests \
        "t@4MiB/s" wall "cpu s" "peak MiB"
    declare -gA bytes=()
    for m in $METHODS; do
        r=$(run_method "$m")
        if [ "$r" = n/a ]; then
            printf '  %-8s %13s\n' "$m" n/a
            continue
        fi
        read -r b n wall c k <<< "$r"
        bytes[$m]=$b
        if [ "${PATCH_BENCH_LIMIT:-0}" = 1 ]; then at=$wall; else
            at=$(awk -v b="$b" -v r="$rate" 'BEGIN { printf "%.2f", b / r }')
        fi
        awk -v m="$m" -v b="$b" -v t="$total" -v n="$n" -v at="$at" -v w="$wall" -v c="$c" -v k="$k" 'BEGIN {
            printf "  %-8s %13d %7.2f%% %6d %8.2fs %7.2fs %7.2f %8.1f\n", m, b, 100 * b / t, n, at, w, c, k / 1024 }'
    done
    share_of() { [ -n "${bytes[$1]:-}" ] && [ -n "${bytes[$2]:-}" ] && ratio "${bytes[$1]}" "${bytes[$2]}" || echo n/a; }
    local best_store=casync
    [ "${bytes[zchunk]}" -lt "${bytes[casync]}" ] && best_store=zchunk
    echo "  today / zsync: $(share_of today zsync)   in-turn / zstd: $(share_of in-turn zstd) (goal <= 1.2)" \
        "  alone / $best_store: $(share_of alone "$best_store") (goal <= 0.8)"
}

install_peers
if [ ! -x "$update" ] || [ ! -x "$mkmanifest" ]; then
    echo "error: no corvath-update or corvath-mkmanifest in $build/bin" >&2
    exit 1
fi
has_patch_depth || echo "(corvath-mkmanifest has no --patch-depth: alone and in-turn are n/a)"
if [ "${PATCH_BENCH_LIMIT:-0}" = 1 ]; then
    export NGINX_LIMIT_RATE=4m
    echo "(t@4MiB/s measured: nginx limit_rate 4m)"
else
    echo "(t@4MiB/s computed: wire bytes / 4 MiB/s; wall is unlimited on loopback)"
fi
mkdir -p "$cache/pub"
serve_patch "$cache/pub"
for pair in "${ALL_PAIRS[@]}"; do
    read -r name package v_old v_new <<< "$pair"
    [ -z "${PATCH_BENCH_PAIRS:-}" ] || [[ " $PATCH_BENCH_PAIRS " == *" $name "* ]] || continue
    if [ "$name" = pack ]; then
        synthetic
        old=$cache/trees/pack/old new=$cache/trees/pack/new
        label="synthetic pack file (delta_bench.sh's scattered case)"
    else
        old=$(unpack "$name" "$package" "$v_old")
        new=$(unpack "$name" "$package" "$v_new")
        label="$package $v_old -> $v_new"
    fi
    pub=$cache/pub/$name
    changed=$cache/trees/$name.changed
    python3 "$trees" changed "$old" "$new" > "$changed"
    # What the publishers made is kept while corvath-mkmanifest and the
    # changed files stay the same.
    stamp=$(sha256sum "$mkmanifest" "$changed" | sha256sum | cut -c1-16)
    if [ ! -f "$pub.done" ] || [ "$(cat "$pub.done")" != "$stamp" ]; then
        echo "(publishing $name ...)"
        publish
        echo "$stamp" > "$pub.done"
    fi
    base_url=$base
    base=$base_url/$name
    report_pair "$label"
    base=$base_url
done
rm -rf "$work/client" "$work/out"
