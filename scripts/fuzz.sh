#!/usr/bin/env bash
# Builds the reader fuzzer (the CMake target reader_fuzz: libFuzzer with ASan
# and UBSan, configured with clang and ROMWELD_FUZZ) in build/fuzz, seeds it
# with real images from the packer and the tests' hostile images, and runs it
# for a bounded time. Any finding fails the run.
#
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh clang libclang-rt-dev

out=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$out" -DROMWELD_FUZZ=ON -DROMWELD_TESTS=ON -DROMWELD_EXAMPLE=OFF \
  -DROMWELD_BENCH=OFF >/dev/null
cmake --build "$out" -j "$(nproc)" --target reader_fuzz romweld make_hostile_images >/dev/null

# Seeds: the bundled assets and a small tree, and the hostile images of the
# tests (deep, shared, crowded with false headers, padded, doubled).
mkdir -p "$out/corpus" "$out/seed-tree/d/e"
printf hello > "$out/seed-tree/a.txt"
printf 0123456789abcdefghij > "$out/seed-tree/d/b"
head -c 100 /dev/zero > "$out/seed-system.gba"
"$out/romweld" -s "$out/seed-system.gba" -o "$out/corpus/seed-small.gba" "$out/seed-tree" >/dev/null
"$out/romweld" -s "$out/seed-system.gba" -o "$out/corpus/seed-assets.gba" examples/assets >/dev/null
"$out/tests/make_hostile_images" "$out/corpus"

"$out/tests/reader_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$out/" "$out/corpus" 2>"$out/fuzz.log" || { tail -40 "$out/fuzz.log"; exit 1; }
tail -1 "$out/fuzz.log"
