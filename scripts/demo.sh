#!/usr/bin/env bash
# The main job on the bundled example: builds romweld and the example GBA
# program, packs examples/assets onto it (printing the listing), runs the
# ROM headless in the emulator and saves its screen as docs/screenshot.png,
# the picture the README shows. Run it after changing the example program or
# its assets and commit the screenshot; the test suite fails while the
# committed one differs from what the emulator shows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh gcc-arm-none-eabi binutils-arm-none-eabi libmgba-dev

build=build/release
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target romweld gba-run console_example >/dev/null

program="$build/console/romweld-example.gba"
rom="$build/demo/romweld-demo.gba"
screen=docs/screenshot.png
mkdir -p "$build/demo"
scripts/demo-screen.sh "$build/romweld" "$build/gba-run" "$program" "$rom" "$screen"
echo "== done"
echo "ROM:        $rom"
echo "screenshot: $screen"
if command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1 && ! git diff --quiet -- "$screen"; then
  echo "The screen differs from the committed screenshot: commit $screen."
fi
