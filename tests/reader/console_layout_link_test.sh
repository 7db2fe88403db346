#!/usr/bin/env bash
# Links the reader's freestanding check and a second file that decodes with
# the example's console layout (ROM at 0x08000000, IWRAM at 0x03000000, out
# of a bl's reach), then looks where the decoders went: one copy in IWRAM
# (at most 3 KiB), or none there with ROMWELD_DECODE_IN_ROM.
# Usage: console_layout_link_test.sh SIZE_TOOL iwram|rom OUTPUT COMPILER ARGS...
set -euo pipefail
size_tool=$1 place=$2 output=$3
shift 3
"$@" -o "$output"
iwram=$("$size_tool" -A "$output" | awk '$1 == ".iwram" { print $2 }')
iwram=${iwram:-0}
if [ "$place" = iwram ]; then
  [ "$iwram" -gt 0 ] && [ "$iwram" -le 3072 ] || { echo "decoders in IWRAM: $iwram bytes, expected 1 to 3072" >&2; exit 1; }
else
  [ "$iwram" -eq 0 ] || { echo "decoders in IWRAM: $iwram bytes, expected none" >&2; exit 1; }
fi
