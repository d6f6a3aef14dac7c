#!/bin/bash
# Peak resident memory of the client archive's test and extraction for an
# archive of many small members, where the central directory, not the data,
# decides the memory: 70,001 members by default. Goal: below 64 MiB.
#
#   install_memory.sh BUILD_DIR [MEMBERS] [WORK_DIR]
#
# Measure a build without sanitizers (Release); ASan multiplies memory.
set -euo pipefail

build=$(cd "$1" && pwd)
members=${2:-70001}
work=${3:-$build/bench-memory}
mkdir -p "$work"
zip_file=$work/members-$members.zip

if [ ! -f "$zip_file" ]; then
    echo "generating $zip_file ..."
    python3 - "$zip_file" "$members" <<'PY'
import sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Corvath/element/elementclient.exe", b"exe")
    for i in range(n - 1):
        z.writestr("Corvath/element/data/folder%03d/member_%06d.dat" % (i // 500, i), b"x%d" % i)
PY
fi

rm -rf "$work/out"
mkdir -p "$work/out"
/usr/bin/time -f %M -o "$work/rss" "$build/bin/corvath_bench_extract" "$zip_file" "$work/out"
rm -rf "$work/out"
kib=$(cat "$work/rss")
echo "$members members: peak RSS $((kib / 1024)) MiB ($kib KiB), goal < 64 MiB"
