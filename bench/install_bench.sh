#!/bin/bash
# Full-client install figures, each against its peer tool in the same run:
#   1. archive test + extraction (corvath_bench_extract) vs unzip -tq + unzip -q
#   2. corvath-update --install (download from nginx, test, extraction, update
#      check) vs curl -o + unzip -tq + unzip -q
# and the peak resident memory of our side. The archive (about 500 MB packed
# from about 950 MB of files of mixed compressibility, in about
# 2000 members) is generated once and kept in WORK_DIR.
#
#   install_bench.sh BUILD_DIR [WORK_DIR] [ROUNDS]
set -euo pipefail

build=$(cd "$1" && pwd)
work=${2:-$build/bench-install}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)

zip_file=$work/site/downloads/corvath-world-client.zip
if [ ! -f "$zip_file" ]; then
    echo "generating the client archive in $work ..."
    rm -rf "$work/tree" "$work/site"
    python3 "$here/make_client_tree.py" "$work/tree" 950 2000
    mkdir -p "$work/site/downloads" "$work/site/patch"
    (cd "$work/tree" && zip -q -r "$zip_file" Corvath)
    # The patch manifest of exactly that client: the update check finds
    # every file current.
    python3 - "$work/tree/Corvath" "$work/site/patch/manifest.json" <<'PY'
import hashlib, json, os, sys
root, out = sys.argv[1], sys.argv[2]
files = {}
for d, _, names in os.walk(root):
    for n in names:
        p = os.path.join(d, n)
        h = hashlib.sha256()
        with open(p, "rb") as f:
            for piece in iter(lambda: f.read(1 << 20), b""):
                h.update(piece)
        files[os.path.relpath(p, root).replace(os.sep, "/")] = {"sha256": h.hexdigest(), "size": os.path.getsize(p)}
json.dump({"files": files}, open(out, "w"))
PY
fi
echo "archive: $(du -m "$zip_file" | cut -f1) MiB, $(unzip -Z1 "$zip_file" | grep -vc '/$') files"

now() { date +%s.%N; }
# Each timed run starts after "sync", so neither side pays for writing back
# what the run before it left in the page cache.
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# ---- 1. test + extraction --------------------------------------------------
ours=() theirs=() peak=0
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/out"; mkdir -p "$work/out"; sync
    t0=$(now)
    unzip -tq "$zip_file" > /dev/null
    unzip -q "$zip_file" -d "$work/out"
    theirs+=("$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print b - a}')")

    rm -rf "$work/out"; mkdir -p "$work/out"; sync
    t0=$(now)
    /usr/bin/time -f %M -o "$work/rss" "$build/bin/corvath_bench_extract" "$zip_file" "$work/out" > /dev/null
    ours+=("$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print b - a}')")
    rss=$(cat "$work/rss"); ((rss > peak)) && peak=$rss
done
rm -rf "$work/out"
u=$(printf '%s\n' "${theirs[@]}" | median)
o=$(printf '%s\n' "${ours[@]}" | median)
echo "test+extract: unzip -tq + unzip -q ${u}s, corvath ${o}s, ratio $(ratio "$o" "$u") (goal <= 0.60), peak RSS $((peak / 1024)) MiB"

# ---- 2. whole install ------------------------------------------------------
tool=$build/bin/corvath-update
if [ ! -x "$tool" ]; then
    echo "whole install: skipped, $tool not built"
    exit 0
fi
# shellcheck source=tools/common.sh
source "$src/tools/common.sh"
corvath_start_nginx "$work/site" "$work/nginx"
trap corvath_stop_nginx EXIT

url=$NGINX_URL/downloads/corvath-world-client.zip
ours=() theirs=() peak=0
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/client"; mkdir -p "$work/client"; sync
    t0=$(now)
    curl -fsS -o "$work/client/c.zip" "$url"
    unzip -tq "$work/client/c.zip" > /dev/null
    unzip -q "$work/client/c.zip" -d "$work/client"
    theirs+=("$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print b - a}')")

    rm -rf "$work/client"; mkdir -p "$work/client"; sync
    t0=$(now)
    CORVATH_UPDATER_BASE_URL=$NGINX_URL/patch /usr/bin/time -f %M -o "$work/rss" \
        "$tool" --install --zip-url "$url" --client "$work/client" > "$work/install.log"
    ours+=("$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print b - a}')")
    tail -n 1 "$work/install.log" | grep -q '"done"' || { echo "install did not end in done:"; tail -n 3 "$work/install.log"; exit 1; }
    rss=$(cat "$work/rss"); ((rss > peak)) && peak=$rss
done
rm -rf "$work/client"
u=$(printf '%s\n' "${theirs[@]}" | median)
o=$(printf '%s\n' "${ours[@]}" | median)
echo "whole install: curl + unzip -tq + unzip -q ${u}s, corvath-update --install ${o}s, speed-up $(ratio "$u" "$o")x (goal >= 1.8), peak RSS $((peak / 1024)) MiB"
