#!/usr/bin/env bash
# Builds everything and runs every test, the model tests again for Windows under Wine and
# under ASan and UBSan, then the fuzz harnesses.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$JOBS"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$JOBS" --timeout 600

# Windows: the platform layer, the model and its tests cross-built with MinGW-w64 and run
# under Wine, in a Wine prefix of the build folder, without a display.
cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DTESSARINE_UI=OFF -DTESSARINE_BENCH=OFF
cmake --build build-win -j"$JOBS"
ctest --test-dir build-win --output-on-failure -j"$JOBS" --timeout 900

# Sanitizers: any report fails the run.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARINE_SANITIZE=ON -DTESSARINE_UI=OFF \
      -DTESSARINE_BENCH=OFF
cmake --build build-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS" --timeout 900 -L model

# Fuzzing: libFuzzer with ASan and UBSan, each harness for a bounded time (seeds are made at
# run time). A crash, a hang, a leak or a write out of place fails the run.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_FUZZ=ON \
      -DTESSARINE_SANITIZE=ON -DTESSARINE_UI=OFF -DTESSARINE_BENCH=OFF
cmake --build build-fuzz -j"$JOBS"
ctest --test-dir build-fuzz --output-on-failure -j2 --timeout 900 -L fuzz
