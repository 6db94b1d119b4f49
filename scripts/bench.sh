#!/usr/bin/env bash
# scripts/bench.sh [build-dir]: runs every benchmark program of a built tree
# at full size and prints one table: benchmark, figure, goal, ratio.
#
# The ratio is figure against goal, turned so that 1.00 or less meets it.
# Each Google Benchmark case runs QEL_BENCH_REPS times (default 3) and its
# median counts; CPU time counts for computing cases, wall time for the ones
# that wait on files. Every program is pinned to one core (QEL_BENCH_CPU,
# default the first core this script may run on, so `taskset -c 7
# scripts/bench.sh` runs on core 7) as the goals are stated for one core. Raw results stay in
# <build-dir>/bench/. Build the tree first (scripts/build.sh build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
reps="${QEL_BENCH_REPS:-3}"
cpu="${QEL_BENCH_CPU:-$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')}"
out="$build/bench"
mkdir -p "$out"
export QEL_HEADLESS=1
unset QEL_BENCH_SMOKE

pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$cpu"); fi

programs=(bench_stream bench_big_file bench_profile bench_transforms bench_render bench_tables
          bench_anim bench_models pod_bench hum_bench bench_bodies bench_settings bench_behaviour
          bench_players bench_ai_planning bench_scripting bench_asteroids)
for p in "${programs[@]}"; do
  if [ ! -x "$build/bin/$p" ]; then
    echo "bench.sh: $build/bin/$p is missing (build the tree with Google Benchmark installed)" >&2
    exit 1
  fi
  echo "running $p ..." >&2
  "${pin[@]}" "$build/bin/$p" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
      --benchmark_format=json >"$out/$p.json" 2>"$out/$p.log" \
    || { echo "bench.sh: $p failed (see $out/$p.log)" >&2; exit 1; }
done
echo "running bench_frame ..." >&2
# The frame tool runs the game, which draws on its own threads: not pinned.
"$build/bin/bench_frame" "$build/bin/qel" >"$out/bench_frame.txt" 2>&1 \
  || { echo "bench.sh: bench_frame failed (see $out/bench_frame.txt)" >&2; exit 1; }

python3 "$root/scripts/bench_table.py" "$out"
