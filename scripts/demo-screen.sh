#!/usr/bin/env bash
# The demo's one step that makes docs/screenshot.png: packs examples/assets
# onto the example program, runs the ROM headless in the emulator, prints
# romweld's listing and the program's report, and saves the screen at three
# times its size. scripts/demo.sh runs it after the build; the test suite
# runs it too and compares the screen with the committed screenshot.
#   demo-screen.sh ROMWELD GBA_RUN PROGRAM ROM_OUT SCREENSHOT_OUT
set -euo pipefail
romweld=$1
gba_run=$2
program=$3
rom=$4
screenshot=$5
assets="$(dirname "$0")/../examples/assets"

echo "== packing examples/assets onto $program"
"$romweld" -s "$program" -o "$rom" -z 'lz77:gfx/**' -z 'auto:**' "$assets"
echo "== the example program's report, run headless"
"$gba_run" --screenshot "$screenshot" --scale 3 "$rom"
