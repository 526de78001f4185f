#!/usr/bin/env bash
# Builds the program and starts it. On the first run it also writes a sample PS2 disk image,
# sample/sample-ps2.bin, to try the program on without a PS2 disk.
# Only what the program needs: its packages, the program and the sample's writer, in a build
# folder of its own (no tests, fuzz harnesses, sanitizers or benchmarks; see scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh programa

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF \
      -DTESSARINE_FUZZ=OFF -DTESSARINE_SANITIZE=OFF -DTESSARINE_BENCH=OFF
cmake --build build-run -j"$(nproc)" --target tessarine tessarine_amostra

if [ ! -e sample/sample-ps2.bin ]; then
  mkdir -p sample
  build-run/tests/tessarine_amostra sample/sample-ps2.bin
  echo "Wrote the sample disk image $(pwd)/sample/sample-ps2.bin:"
  echo "choose \"Open file...\" in the drive chooser, press Mount HDD and open it."
fi

exec build-run/ui/tessarine
