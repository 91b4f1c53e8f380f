#!/usr/bin/env bash
# Builds every bench_* program into build-bench/ (or $QM_BUILD_DIR) and runs
# each one; they print their figures. Extra arguments go to every program.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QM_BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON >/dev/null
targets=$(cd bench && ls bench_*.cpp 2>/dev/null | sed 's/\.cpp$//')
[ -n "$targets" ] || { echo "no benchmarks"; exit 0; }
cmake --build "$dir" --parallel "$(nproc)" --target $targets
export QT_QPA_PLATFORM=offscreen
for t in $targets; do
  echo "== $t"
  "$dir/bench/$t" "$@"
done
