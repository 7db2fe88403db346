#!/bin/bash
# romweld_add_image(... COMPRESS ...) from the build tree's package: the rules
# reach romweld in order, and changing them repacks the image.
#
#   cmake_compress_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "cmake COMPRESS: $*" >&2; exit 1; }

mkdir -p "$work/game/assets/gfx"
printf 'program!' > "$work/game/game.gba"
printf 'hello' > "$work/game/assets/a.txt"
head -c 64 /dev/zero > "$work/game/assets/gfx/blank"
write_project() {
  cat > "$work/game/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(game NONE)
find_package(romweld REQUIRED)
romweld_add_image(OUTPUT game_fs.gba SYSTEM \${CMAKE_CURRENT_SOURCE_DIR}/game.gba ROOT assets
                  COMPRESS $1)
CMAKE
}
# The byte at offset N of the image, as a number.
byte_at() { od -An -tu1 -j "$1" -N1 "$work/build/game_fs.gba" | tr -d ' '; }

# The 8-byte program puts the header at 0x10 (its version byte at 0x12);
# then a.txt's name and contents (0x30 to 0x50), gfx/blank's name (0x50) and
# stream (0x60), gfx's name (0x70) and table (0x80), whose one record holds
# gfx/blank's encoding in its byte 2.
write_project '"none:a.txt" "rle:gfx/**" "lz77:**"'
cmake -S "$work/game" -B "$work/build" -Dromweld_DIR="$build_dir" >/dev/null || fail "configure failed"
cmake --build "$work/build" >/dev/null || fail "build failed"
[ "$(byte_at 18)" = 2 ] || fail "no compressed file after the first build"
[ "$(byte_at $((0x82)))" = 48 ] || fail "gfx/blank is not a run-length stream"
[ "$(byte_at $((0x60)))" = 48 ] || fail "gfx/blank's data is not a run-length stream"

write_project '"none:**"'
cmake --build "$work/build" >/dev/null || fail "rebuild failed"
[ "$(byte_at 18)" = 1 ] || fail "changed rules did not repack the image"
echo "cmake COMPRESS: ok"
