#!/usr/bin/env bash
# scripts/run_shuffled.sh <build-dir>: runs every test program of the build
# whole, in one process each, with its tests in shuffled order (the seed is
# printed; GTEST_RANDOM_SEED repeats a run). QEL_JOBS programs run at once
# (default: the number of cores), the largest first; CTest already runs the
# programs' tests side by side, so they do not lean on running alone.
set -uo pipefail
dir="$1"
seed="${GTEST_RANDOM_SEED:-$(( (RANDOM % 99999) + 1 ))}"
jobs="${QEL_JOBS:-$(nproc)}"
echo "Shuffled runs, seed $seed"
cd "$dir"
mkdir -p Testing/shuffled
rm -f Testing/shuffled/*.failed

run_one() {
    local t="$1" seed="$2"
    local log="Testing/shuffled/$(basename "$t").log"
    if ! QEL_HEADLESS=1 timeout 900 "$t" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1; then
        touch "Testing/shuffled/$(basename "$t").failed"
    fi
}
export -f run_one

programs=()
for t in tests/*_tests; do
    [ -x "$t" ] && programs+=("$t")
done
if [ ${#programs[@]} -gt 0 ]; then
    ls -S "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seed"
fi

failed=0
for t in "${programs[@]}"; do
    name="$(basename "$t")"
    if [ -e "Testing/shuffled/$name.failed" ]; then
        echo "FAILED (shuffled, seed $seed): $t"
        grep -E '^\[  FAILED  \]|Failure|Segmentation|ERROR' "Testing/shuffled/$name.log" | head -40
        failed=1
    fi
done
exit $failed
