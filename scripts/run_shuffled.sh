#!/usr/bin/env bash
# scripts/run_shuffled.sh <build-dir>: runs every test program of the build
# whole, in one process each, with its tests in shuffled order (the seed is
# printed; GTEST_RANDOM_SEED repeats a run).
set -uo pipefail
dir="$1"
seed="${GTEST_RANDOM_SEED:-$(( (RANDOM % 99999) + 1 ))}"
echo "Shuffled runs, seed $seed"
failed=0
cd "$dir"
mkdir -p Testing/shuffled
for t in tests/*_tests; do
    [ -x "$t" ] || continue
    log="Testing/shuffled/$(basename "$t").log"
    if ! QEL_HEADLESS=1 timeout 900 "$t" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1; then
        echo "FAILED (shuffled, seed $seed): $t"
        grep -E '^\[  FAILED  \]|Failure|Segmentation|ERROR' "$log" | head -40
        failed=1
    fi
done
exit $failed
