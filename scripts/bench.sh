#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: each operation of the model against a plain
# copy of the same bytes, with the peak memory of each scenario. Extra arguments pick one
# scenario: copy, create, mount, free or add; "window" runs the main window's transfers instead.
# Needs about 4 GiB free under TMPDIR (or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# "window": the main window's transfers against the model's own (needs the desktop program).
if [ "${1:-}" = window ]; then
  cmake -S . -B build-bench-ui -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_UI=ON -DTESSARINE_BENCH=ON \
        -DTESSARINE_TESTS=ON
  cmake --build build-bench-ui -j"$(nproc)" --target tessarine_bench_janela
  exec build-bench-ui/bench/tessarine_bench_janela
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_UI=OFF -DTESSARINE_BENCH=ON \
      -DTESSARINE_TESTS=ON
cmake --build build-bench -j"$(nproc)" --target tessarine_bench
exec build-bench/bench/tessarine_bench "$@"
