#!/usr/bin/env bash
# Builds the program and starts it. On the first run it also writes a sample PS2 disk image,
# sample/sample-ps2.bin, to try the program on without a PS2 disk.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

# The sample's writer is built with the tests.
if [ ! -e sample/sample-ps2.bin ] && [ -x build/tests/tessarine_amostra ]; then
  mkdir -p sample
  build/tests/tessarine_amostra sample/sample-ps2.bin
  echo "Wrote the sample disk image $(pwd)/sample/sample-ps2.bin:"
  echo "choose \"Open file...\" in the drive chooser, press Mount HDD and open it."
fi

exec build/ui/tessarine
