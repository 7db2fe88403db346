#!/usr/bin/env bash
# The reader's console benchmark: builds the benchmark program for the GBA,
# packs a tree onto it with romweld (tables in name order, one branch 40
# levels deep), makes a copy of the image with every table shuffled and
# hostile images behind the program (false headers, shared tables), runs all
# of them headless in the emulator and prints the cycle table.
# Usage: bench/console.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh gcc-arm-none-eabi binutils-arm-none-eabi libmgba-dev
build=build/release
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 2 --target romweld gba-run bench_tree make_hostile_images >"$build/console-bench.log" 2>&1 ||
  { cat "$build/console-bench.log"; exit 1; }
cmake -S bench/console -B "$build/console-bench" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/gba-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build/console-bench" >/dev/null
program="$build/console-bench/romweld-bench.gba"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench_tree" tree "$work/tree"
SOURCE_DATE_EPOCH=0 "$build/romweld" -s "$program" -o "$work/sorted.gba" "$work/tree" >/dev/null
"$build/bench_tree" reorder "$work/sorted.gba" "$work/shuffled.gba" shuffled
"$build/gba-run" --frames 3000 "$program" >"$work/none.txt"
"$build/gba-run" "$work/sorted.gba" >"$work/sorted.txt"
"$build/gba-run" "$work/shuffled.gba" >"$work/shuffled.txt"
"$build/tests/make_hostile_images" "$work" --console "$program"
for hostile in headers-64kib shared-long-32mib shared-short-32mib; do
  "$build/gba-run" --frames 20000 "$work/$hostile.gba" >"$work/$hostile.txt"
done

figure() { awk -F'|' -v what="$1" '$1 == what { print $2 ($3 == "ok" ? "" : " (" $3 ")"); exit }' "$2"; }
per_record() { awk -v a="$1" -v n="$2" 'BEGIN { printf "%.0f", a / n }'; }

echo "Reader on the console: cycles (ARM7TDMI at 16.78 MHz, Thumb -O2 in ROM, WAITCNT 0x4317; one frame = 280,896)"
echo
echo "| measurement | tables in name order | tables shuffled |"
echo "|---|---:|---:|"
echo "| mount, no file system (romweld_mount_after) | $(figure mount_after "$work/none.txt") | |"
echo "| mount, no file system, whole 32 MiB window (romweld_mount) | $(figure mount_whole_window "$work/none.txt") | |"
echo "| mount, $(( 50 + 500 + 10000 + 6 )) entries (romweld_mount_after) | $(figure mount_after "$work/sorted.txt") | $(figure mount_after "$work/shuffled.txt") |"
echo "| lookup at depth 1 | $(figure depth1 "$work/sorted.txt") | $(figure depth1 "$work/shuffled.txt") |"
echo "| lookup at depth 4 | $(figure depth4 "$work/sorted.txt") | $(figure depth4 "$work/shuffled.txt") |"
echo "| lookup at depth 41 | $(figure depth41 "$work/sorted.txt") | $(figure depth41 "$work/shuffled.txt") |"
for n in 50 500 10000; do
  for kind in first middle last missing; do
    echo "| $n-entry directory, $kind | $(figure "n$n $kind" "$work/sorted.txt") | $(figure "n$n $kind" "$work/shuffled.txt") |"
  done
done
missing=$(figure "n10000 missing" "$work/shuffled.txt")
echo
echo "Shuffled tables, missing name in 10,000 entries: $(per_record "${missing%% *}" 10000) cycles per record passed."
mounted=$(figure mount_after "$work/sorted.txt")
echo "Mount of the name-ordered image: $(per_record "${mounted%% *}" $(( 50 + 500 + 10000 + 6 ))) cycles per entry."
echo "Mount reported tables in name order: $(awk -F'|' '$1 == "ordered" { print $2 }' "$work/sorted.txt") (sorted image), $(awk -F'|' '$1 == "ordered" { print $2 }' "$work/shuffled.txt") (shuffled image)."
echo
echo "Hostile images behind the program (romweld_mount_after):"
echo
echo "| image | cycles | cycles per KiB |"
echo "|---|---:|---:|"
for row in "headers-64kib|64 KiB of false headers, each with a table of its own|64" \
           "shared-long-32mib|32 MiB, tables shared by names that differ past 16 bytes|32768" \
           "shared-short-32mib|32 MiB, tables shared by names that differ in their first byte|32768"; do
  IFS='|' read -r file what kib <<<"$row"
  cycles=$(figure mount_after "$work/$file.txt")
  echo "| $what | $cycles | $(per_record "${cycles%% *}" "$kib") |"
done

# romweld_decode: the compression benchmark's corpus of assets packed onto
# the decoder's benchmark program four times, every file as LZ77, run-length,
# 4-bit and 8-bit Huffman, each decoded into EWRAM and into VRAM on the
# console.
cmake --build "$build" -j 2 --target compress_corpus >/dev/null
"$build/compress_corpus" "$work/corpus" >/dev/null
decoder="$build/console-bench/romweld-decode-bench.gba"
for method in lz77 rle huff4 huff8; do
  SOURCE_DATE_EPOCH=0 "$build/romweld" -q -s "$decoder" -o "$work/$method.gba" -z "$method:**" "$work/corpus"
  "$build/gba-run" --frames 20000 "$work/$method.gba" >"$work/$method.txt"
done
per_byte() { awk -F'|' -v kind="$1" -v column="$3" '$1 == kind && $3 > 0 { printf "%.1f", $column / $3 }' "$2"; }
echo
echo "romweld_decode on the console: cycles per decoded byte (same settings, decoders ARM in IWRAM; the corpus of bench/compress.sh)"
echo
echo "| assets | files | decoded bytes | LZ77 into EWRAM | LZ77 into VRAM | LZ77 check only | run-length into EWRAM | run-length into VRAM | run-length check only |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for kind in $(awk -F'|' '$1 != "error" { print $1 }' "$work/lz77.txt"); do
  echo "| $kind | $(awk -F'|' -v k="$kind" '$1 == k { print $2 " | " $3 }' "$work/lz77.txt")" \
       "| $(per_byte "$kind" "$work/lz77.txt" 4) | $(per_byte "$kind" "$work/lz77.txt" 6) | $(per_byte "$kind" "$work/lz77.txt" 5)" \
       "| $(per_byte "$kind" "$work/rle.txt" 4) | $(per_byte "$kind" "$work/rle.txt" 6) | $(per_byte "$kind" "$work/rle.txt" 5) |"
done
echo
echo "Huffman streams through romweld_decode (the ARM decoder in IWRAM; the check, romweld_check_stream, the portable C, Thumb in ROM), same corpus"
echo
echo "| assets | 4-bit into EWRAM | 4-bit into VRAM | 4-bit check only | 8-bit into EWRAM | 8-bit into VRAM | 8-bit check only |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for kind in $(awk -F'|' '$1 != "error" { print $1 }' "$work/huff8.txt"); do
  echo "| $kind | $(per_byte "$kind" "$work/huff4.txt" 4) | $(per_byte "$kind" "$work/huff4.txt" 6) | $(per_byte "$kind" "$work/huff4.txt" 5)" \
       "| $(per_byte "$kind" "$work/huff8.txt" 4) | $(per_byte "$kind" "$work/huff8.txt" 6) | $(per_byte "$kind" "$work/huff8.txt" 5) |"
done
grep -h '^error' "$work/lz77.txt" "$work/rle.txt" "$work/huff4.txt" "$work/huff8.txt" || true
