#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
ls fuzz/fuzz_*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
for f in fuzz/fuzz_*.cpp; do
  n=$(basename "$f" .cpp)
  mkdir -p build-fuzz/corpus/$n
  seeds=fuzz/corpus/$n; [ -d "$seeds" ] || seeds=""
  echo "== $n for ${secs}s"
  build-fuzz/fuzz/$n -max_total_time="$secs" -rss_limit_mb=2048 build-fuzz/corpus/$n $seeds 2>&1 | tail -3
done
