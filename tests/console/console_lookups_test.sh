#!/usr/bin/env bash
# The reader's lookups on the console itself: the benchmark program runs in
# the emulator on a tree whose tables are in name order, and on the same image
# with every table shuffled. It must find every name it looks for (first,
# middle and last of directories of 50, 500 and 10,000 entries, at depth 1,
# 4 and 41) and none of the missing ones, and the mount must tell the two
# images apart: the sorted one in order in the levels it checks (a branch
# lies deeper), the shuffled one not. The cycle figures it prints are not looked at.
# Usage: console_lookups_test.sh SOURCE_DIR ROMWELD GBA_RUN BENCH_TREE
set -euo pipefail
source_dir=$1 romweld=$2 gba_run=$3 bench_tree=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source_dir/bench/console" -B "$work/program" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/gba-toolchain.cmake" -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$work/program" >/dev/null
"$bench_tree" tree "$work/tree"
"$romweld" -s "$work/program/romweld-bench.gba" -o "$work/sorted.gba" "$work/tree" >/dev/null
"$bench_tree" reorder "$work/sorted.gba" "$work/shuffled.gba" shuffled

status=0
for image in sorted shuffled; do
  "$gba_run" "$work/$image.gba" >"$work/$image.txt"
  expected_order=top
  [ "$image" = shuffled ] && expected_order=no
  if ! awk -F'|' -v order="$expected_order" -v image="$image" '
      $1 == "ordered" { seen_order = $2; next }
      NF == 3 {
        ++lines
        want = ($1 ~ / missing$/) ? "not found" : "ok"
        if ($3 != want) { printf "%s: %s: %s, expected %s\n", image, $1, $3, want; bad = 1 }
      }
      END {
        if (seen_order != order) { printf "%s: tables in order: %s, expected %s\n", image, seen_order, order; bad = 1 }
        if (lines != 16) { printf "%s: %d figures, expected 16\n", image, lines; bad = 1 }
        exit bad
      }' "$work/$image.txt"; then
    cat "$work/$image.txt"
    status=1
  fi
done
exit $status
