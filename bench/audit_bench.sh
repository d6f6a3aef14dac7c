#!/bin/bash
# Audit figures, measured side by side with a peer tool in the same run
# (higher ratio = we are faster): corvath-update --audit over 10,000 small
# files served by nginx on loopback, against one curl process asking for the
# first byte of each file in turn over a kept-alive connection
# (curl -r 0-0 with every URL in one config file). The deep audit (every
# file fetched whole and hashed) is timed too, for information.
#
#   bench/audit_bench.sh [BUILD_DIR]       (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
update="$build/bin/corvath-update"
mkmanifest="$build/bin/corvath-mkmanifest"
files=${AUDIT_BENCH_FILES:-10000}
source "$here/bench/bench_common.sh"
bench_workdir audit

echo "== generating $files small files (100 B to 8 KiB) under $work"
python3 - "$work/src" "$files" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
for i in range(n):
    d = os.path.join(root, "element", "d%02d" % (i % 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.dat" % i), "wb") as f:
        f.write(rng.randbytes(rng.randint(100, 8192)))
PY
"$mkmanifest" "$work/src" "$work/patch" > /dev/null

serve_patch "$work/patch"

# One curl process, every URL in one config file: curl keeps its connection.
(cd "$work/src" && find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf 'url = "%s/files/%s"\noutput = "/dev/null"\n' "$base" "$f"
done) > "$work/curl.cfg"
run_curl() { curl -s -f -r 0-0 -K "$work/curl.cfg"; }
run_audit() { "$update" --audit --no-archive --base-url "$base" "$@" > "$work/audit.out"; }

run_audit  # warms the page cache and checks the patch is whole
tail -n 1 "$work/audit.out"

curl_times=(); audit_times=()
for _ in 1 2 3 4 5; do
    curl_times+=("$(seconds_of run_curl)")
    audit_times+=("$(seconds_of run_audit)")
done
t_curl=$(printf '%s\n' "${curl_times[@]}" | median)
t_audit=$(printf '%s\n' "${audit_times[@]}" | median)
echo "curl -r 0-0, one process: ${curl_times[*]} s   corvath-update --audit: ${audit_times[*]} s"
echo "medians: curl ${t_curl}s   corvath-update --audit ${t_audit}s"
echo "ratio: $(ratio "$t_curl" "$t_audit")"

t_deep=$(seconds_of run_audit --deep)
tail -n 1 "$work/audit.out"
echo "corvath-update --audit --deep: ${t_deep}s"
