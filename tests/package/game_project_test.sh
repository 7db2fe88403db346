#!/usr/bin/env bash
# Builds a tiny game project against the installed CMake package, with each
# generator given: its program is made by a target in another directory
# (romweld_add_image's DEPENDS), its assets hold a linked directory, and its
# paths hold spaces. A change behind the link, an added file, a removed file
# and a changed program must each repack; a build with no change must not; a
# failed pack must be tried again, never taken as done.
#   game_project_test.sh BUILD_DIR GENERATOR...
set -euo pipefail
build=$1
shift
work=$(mktemp -d /tmp/romweld-game-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'game project (%s): %s\n' "$generator" "$*" >&2; exit 1; }

generator=install
cmake --install "$build" --prefix "$work/prefix" >/dev/null
romweld_ls="$work/prefix/bin/romweld-ls"
source "$(dirname "$0")/image_listing.sh"
source "$(dirname "$0")/hostile_names.sh"

for generator in "$@"; do
  game="$work/game $generator"
  rm -rf "$game"
  mkdir -p "$game/program" "$game/my assets" "$game/shared sfx"
  cat > "$game/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(tiny_game NONE)
find_package(romweld REQUIRED)
add_subdirectory(program)
romweld_add_image(OUTPUT "game fs.gba" SYSTEM "${CMAKE_BINARY_DIR}/program/game.gba"
                  ROOT "my assets" DEPENDS game_program)
EOF
  # The program: any bytes will do, made by a target of its own.
  cat > "$game/program/CMakeLists.txt" <<'EOF'
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/game.gba"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/game.src" "${CMAKE_CURRENT_BINARY_DIR}/game.gba"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/game.src" VERBATIM)
add_custom_target(game_program DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/game.gba")
EOF
  printf 'program v1' > "$game/program/game.src"
  printf 'hello' > "$game/my assets/a b.txt"
  printf 'boom' > "$game/shared sfx/boom.wav"
  ln -s "../shared sfx" "$game/my assets/sfx"

  cmake -S "$game" -B "$game/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
  image="$game/build/game fs.gba"

  # Builds, and tells whether romweld ran.
  packed() {
    local out
    out=$(cmake --build "$game/build" 2>&1) || fail "build failed: $out"
    case $out in *"Packing my assets"*) return 0 ;; *) return 1 ;; esac
  }
  expect_packed() { packed || fail "$1: not repacked"; }

  expect_packed "first build"
  expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 4 sfx/boom.wav'
  ! packed || fail "a build with no change packed again"

  tick; printf 'boom, louder' > "$game/shared sfx/boom.wav"
  expect_packed "a change behind a linked directory"
  expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 12 sfx/boom.wav'
  ! packed || fail "a build with no change packed again"

  tick; printf 'zap' > "$game/shared sfx/zap.wav"
  expect_packed "a file added behind a linked directory"
  expect_listing $'- 5 a b.txt\nd 32 sfx/\n- 12 sfx/boom.wav\n- 3 sfx/zap.wav'

  tick; printf 'program, version 2 and longer' > "$game/program/game.src"
  expect_packed "a changed program (made by another target)"
  "$romweld_ls" "$image" | head -n 1 | grep -q '^system image: 32 bytes' || fail "old program in the image"

  tick; rm "$game/shared sfx/boom.wav"
  expect_packed "a removed file"
  expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 3 sfx/zap.wav'
  ! packed || fail "a build with no change after a removal packed again"

  # Names the build tools would read as code, glob, split or drop: none runs
  # a command or breaks the build (each name alone: game_names_test.sh).
  build() { local out; out=$(cmake --build "$game/build" 2>&1) || fail "$1: build failed: $out"; }
  # CMake reads only the words romweld wrote: a few names of each sort show
  # that the stand-in for the names left out works with each generator.
  names=('x!=touch${IFS}canary' 'sprite[1].png' 'a:' 'trailing\' $'two\nlines' 'a  b' 'caf'$'\xc3\xa9')
  expect_hostile_names_followed "$game/my assets" "$work" "${names[@]}"
  expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 3 sfx/zap.wav'

  # A failed pack (a tree over 32 MiB) is tried again by the next build, never
  # taken as done; once the tree is fixed the image is valid.
  tick; truncate -s 33M "$game/my assets/huge.bin"
  for attempt in 1 2; do
    if out=$(cmake --build "$game/build" 2>&1); then fail "a tree over 32 MiB built"; fi
    case $out in *"romweld: No space."*) ;; *) fail "attempt $attempt did not pack: $out" ;; esac
  done
  tick; rm "$game/my assets/huge.bin"
  expect_packed "the fixed tree"
  expect_listing $'- 5 a b.txt\nd 16 sfx/\n- 3 sfx/zap.wav'
  echo "game project ($generator): ok"
done
