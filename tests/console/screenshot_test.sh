#!/usr/bin/env bash
# docs/screenshot.png is what the emulator shows: the demo's own step
# (scripts/demo-screen.sh) run on this build, its screen compared pixel for
# pixel with the committed picture.
#   screenshot_test.sh SOURCE_DIR ROMWELD GBA_RUN PROGRAM SCREENSHOT_COMPARE
set -euo pipefail
source=$1
romweld=$2
gba_run=$3
program=$4
compare=$5
work=$(mktemp -d /tmp/romweld-screenshot-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$source/scripts/demo-screen.sh" "$romweld" "$gba_run" "$program" "$work/demo.gba" "$work/screen.png" >/dev/null
if ! difference=$("$compare" "$source/docs/screenshot.png" "$work/screen.png"); then
  echo "docs/screenshot.png is not what the emulator shows (${difference:-see above});" \
       "run scripts/demo.sh and commit docs/screenshot.png" >&2
  exit 1
fi
echo "screenshot: ok"
