#!/usr/bin/env bash
# Asset names the build tools would read as code, glob, split or drop, each
# alone in an asset tree of its own (as a file, as a directory): one project
# against the installed CMake package, built with the generator given, has
# an image for each tree, "fs I.gba" packed from "assets I", built together.
# Every edit of a name repacks its image.
#   game_names_test.sh BUILD_DIR GENERATOR
set -euo pipefail
build=$1
generator=$2
work=$(mktemp -d /tmp/romweld-names-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'game names (%s): %s\n' "$generator" "$*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
source "$(dirname "$0")/image_listing.sh"
source "$(dirname "$0")/hostile_names.sh"

# CMake reads the names romweld writes (inner spaces, UTF-8) and the
# stand-in for those it leaves out: one name of each. Which names are left
# out is romweld's own choice, followed name by name under the documented Make
# rule and the Ninja rule. Whether an image is stale is asked by building
# and looking at which were packed.
names_game="$work/names game"
mkdir -p "$names_game"
printf 'program' > "$names_game/game.gba"
make_slot_roots "$names_game/assets " 3
{
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(names_game NONE)\nfind_package(romweld REQUIRED)\n'
  printf 'foreach(i RANGE %s)\n' $((${#slot_roots[@]} - 1))
  printf '  romweld_add_image(OUTPUT "fs ${i}.gba" SYSTEM "${CMAKE_CURRENT_SOURCE_DIR}/game.gba" ROOT "assets ${i}")\n'
  printf 'endforeach()\n'
} > "$names_game/CMakeLists.txt"
cmake -S "$names_game" -B "$names_game/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
build_slots() { local out; out=$(cmake --build "$names_game/build" 2>&1) || fail "$1: build failed: $out"; }
stale_slots() {
  local out
  out=$(cmake --build "$names_game/build" 2>&1) || fail "build failed: $out"
  grep -o 'Packing assets [0-9]* onto' <<<"$out" | tr -dc '0-9\n' || true
}
stale_slots_builds=1
expect_names_alone_followed "$work" 'sprite[1].png' 'a  b' 'caf'$'\xc3\xa9'
echo "game names ($generator): ok"
