#!/usr/bin/env bash
# Builds the reader fuzzer (the CMake target reader_fuzz: libFuzzer with ASan
# and UBSan, configured with clang and ROMWELD_FUZZ) in build/fuzz, seeds it
# with real images from the packer (raw, and every file LZ77, run-length or
# auto encoded) and the tests' hostile images (among them generated sound and
# hostile streams), and runs it for a bounded time on every core
# (libFuzzer's fork mode: one fuzzing process per core, their corpora
# merged). Any finding fails the run.
#
# With --coverage, it then replays the corpus it grew through a build with
# clang's source-based coverage (build/fuzz-coverage) and prints how much of
# the reader's decoder, src/reader/romweld_decode.h, the corpus reaches
# (lines, branches and regions; the console-only BIOS wrappers are not
# compiled on the host and not counted).
#
#   scripts/fuzz.sh [SECONDS] [--coverage]     (default 60, of wall time)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
coverage=
for word in "$@"; do
  case $word in
    --coverage) coverage=1 ;;
    *) seconds=$word ;;
  esac
done
scripts/install-deps.sh clang libclang-rt-dev llvm

out=build/fuzz
CC=clang CXX=clang++ CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja} cmake -S . -B "$out" -DROMWELD_FUZZ=ON -DROMWELD_TESTS=ON -DROMWELD_EXAMPLE=OFF \
  -DROMWELD_BENCH=OFF >/dev/null
cmake --build "$out" -j "$(nproc)" --target reader_fuzz romweld make_hostile_images >/dev/null

# Seeds: the bundled assets and a small tree, packed as they are and with
# every file encoded; the hostile images of the tests (deep, shared, crowded
# with false headers, padded, doubled, and files of broken streams).
mkdir -p "$out/corpus" "$out/seed-tree/d/e" "$out/seed-encoded"
printf hello > "$out/seed-tree/a.txt"
printf 0123456789abcdefghij > "$out/seed-tree/d/b"
head -c 100 /dev/zero > "$out/seed-system.gba"
"$out/romweld" -s "$out/seed-system.gba" -o "$out/corpus/seed-small.gba" "$out/seed-tree" >/dev/null
"$out/romweld" -s "$out/seed-system.gba" -o "$out/corpus/seed-assets.gba" examples/assets >/dev/null
cp -r "$out/seed-tree/." "$out/seed-encoded/"
cp examples/assets/gfx/tiles.4bpp "$out/seed-encoded/tiles"
{ head -c 300 /dev/zero; printf 'abababababab'; head -c 40 /dev/zero | tr '\0' '\377'; } > "$out/seed-encoded/runs"
for i in 1 2 3 4; do printf 'the door of the level, the key of the door; '; done > "$out/seed-encoded/d/e/text"
for method in lz77 rle huff4 huff8 auto; do
  "$out/romweld" -q -s "$out/seed-system.gba" -o "$out/corpus/seed-$method.gba" -z "$method:**" "$out/seed-encoded"
done
"$out/tests/make_hostile_images" "$out/corpus"

"$out/tests/reader_fuzz" -fork="$(nproc)" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$out/" "$out/corpus" 2>"$out/fuzz.log" || { tail -40 "$out/fuzz.log"; exit 1; }
# The last progress line (runs, coverage); its absence is no failure.
grep -E '^#[0-9]+' "$out/fuzz.log" | tail -1 || true

if [ -n "$coverage" ]; then
  cov=build/fuzz-coverage
  flags="-fprofile-instr-generate -fcoverage-mapping"
  CC=clang CXX=clang++ cmake -S . -B "$cov" -DROMWELD_FUZZ=ON -DROMWELD_TESTS=ON -DROMWELD_EXAMPLE=OFF \
    -DROMWELD_BENCH=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$cov" -j "$(nproc)" --target reader_fuzz >/dev/null
  rm -f "$cov"/*.profraw
  LLVM_PROFILE_FILE="$cov/replay-%p.profraw" "$cov/tests/reader_fuzz" -runs=0 -max_len=4096 "$out/corpus" \
    2>"$cov/replay.log" || { tail -20 "$cov/replay.log"; exit 1; }
  llvm-profdata merge -sparse "$cov"/replay-*.profraw -o "$cov/replay.profdata"
  echo "Corpus: $(find "$out/corpus" -type f | wc -l) inputs. Coverage of src/reader/romweld_decode.h:"
  llvm-cov report "$cov/tests/reader_fuzz" -instr-profile="$cov/replay.profdata" \
    -show-region-summary=false -show-functions=false "$PWD/src/reader/romweld_decode.h"
fi
