#!/usr/bin/env bash
# Runs every fuzz target for longer than the test suite does, by hand:
#   core/fuzz/run_fuzz.sh [SECONDS_EACH]   (default 300)
# Builds build/fuzz with clang when needed. New inputs go to build/fuzz/corpus,
# crashes to build/fuzz/crashes; the seeds in core/fuzz/corpus stay as they are.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-300}
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATH_FUZZ=ON \
    -DCORVATH_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$build/crashes"
for target in ini manifest safe_join archive content_range; do
    mkdir -p "$build/corpus/$target"
    echo "==> fuzz_$target for $seconds s"
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$target-" "$build/corpus/$target" \
        "$root/core/fuzz/corpus/$target" 2>&1 | grep -E "^stat::number_of_executed_units|ERROR|SUMMARY" || true
done
