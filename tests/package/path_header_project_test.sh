#!/usr/bin/env bash
# A game project whose program includes the header of packed paths
# (romweld_add_image HEADER), built with each generator given. The image is
# packed onto that very program, so the header must come from the tree alone.
# A changed asset repacks but recompiles nothing; an added asset recompiles;
# an excluded file changes nothing in the header or the image; a changed
# EXCLUDE makes the header again; the build log holds no listing; a
# misspelt path fails to compile.
#   path_header_project_test.sh BUILD_DIR GENERATOR...
set -euo pipefail
build=$1
shift
work=$(mktemp -d /tmp/romweld-header-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'header project (%s): %s\n' "$generator" "$*" >&2; exit 1; }

romweld_ls="$build/romweld-ls"
source "$(dirname "$0")/image_listing.sh"

for generator in "$@"; do
  game="$work/game $generator"
  mkdir -p "$game/assets/music"
  cat > "$game/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(header_game C)
find_package(romweld REQUIRED)
add_executable(game main.c)
set_target_properties(game PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
target_include_directories(game PRIVATE "${CMAKE_BINARY_DIR}")
romweld_add_image(OUTPUT game_fs.gba SYSTEM "${CMAKE_BINARY_DIR}/game" ROOT assets DEPENDS game
                  HEADER assets.h EXCLUDE "**/.DS_Store" "*.psd")
add_dependencies(game game_fs_image_header)
CMAKE
  printf '#include <stdio.h>\n#include "assets.h"\nint main(void) { return puts(%s) < 0; }\n' \
    ROMWELD_PATH_MUSIC_TITLE_BIN > "$game/main.c"
  printf 'title' > "$game/assets/music/title.bin"
  printf 'layers' > "$game/assets/cover.psd"
  printf 'x' > "$game/assets/.DS_Store"

  cmake -S "$game" -B "$game/build" -G "$generator" -Dromweld_DIR="$build" >/dev/null
  image="$game/build/game_fs.gba"

  # Builds; out holds the log.
  build_game() { out=$(cmake --build "$game/build" 2>&1) || fail "build failed: $out"; }
  compiled() { case $out in *"Building C object"*) return 0 ;; *) return 1 ;; esac; }
  packed() { case $out in *"Packing assets"*) return 0 ;; *) return 1 ;; esac; }

  build_game
  compiled || fail "first build compiled nothing: $out"
  packed || fail "first build packed nothing: $out"
  case $out in *"title.bin "*) fail "the build log holds romweld's listing: $out" ;; esac
  expect_listing $'d 16 music/\n- 5 music/title.bin'
  [ "$("$game/build/game")" = "music/title.bin" ] || fail "the program does not name its asset"

  build_game
  ! compiled && ! packed || fail "a build with no change did something: $out"

  tick; printf 'a longer title' > "$game/assets/music/title.bin"
  build_game
  packed || fail "a changed asset did not repack"
  ! compiled || fail "a changed asset recompiled the program: $out"
  expect_listing $'d 16 music/\n- 14 music/title.bin'

  tick; printf 'y' > "$game/assets/music/.DS_Store"
  build_game
  ! compiled || fail "an excluded file recompiled the program: $out"
  expect_listing $'d 16 music/\n- 14 music/title.bin'

  tick; printf 'theme' > "$game/assets/music/theme.bin"
  build_game
  compiled || fail "an added asset did not recompile the program"
  packed || fail "an added asset did not repack"
  grep -q '^#define ROMWELD_PATH_MUSIC_THEME_BIN "music/theme.bin"$' "$game/build/assets.h" ||
    fail "the header lacks the added asset"

  # The options: an unchanged configure remakes nothing; a changed EXCLUDE
  # makes the header again (the Makefile generators rerun a command only for
  # a newer file, not for changed words); a changed COMPRESS repacks only.
  reconfigure() { cmake "$game/build" >/dev/null || fail "reconfiguring failed"; }
  named() { case $out in *"Naming the paths"*) return 0 ;; *) return 1 ;; esac; }
  reconfigure
  build_game
  ! compiled && ! packed && ! named || fail "an unchanged configure did something: $out"
  tick; sed -i 's|"\*\.psd"|"*.psd" "music/theme.bin"|' "$game/CMakeLists.txt"
  reconfigure
  build_game
  ! grep -q THEME_BIN "$game/build/assets.h" || fail "a changed EXCLUDE left the header stale"
  compiled && packed || fail "a changed EXCLUDE did not rebuild: $out"
  tick; sed -i 's|HEADER assets.h|HEADER assets.h COMPRESS "rle:**"|' "$game/CMakeLists.txt"
  reconfigure
  build_game
  packed || fail "a changed COMPRESS did not repack"
  ! named && ! compiled || fail "a changed COMPRESS made the header again: $out"

  tick; sed -i 's/TITLE_BIN/TITEL_BIN/' "$game/main.c"
  if out=$(cmake --build "$game/build" 2>&1); then fail "a misspelt path compiled"; fi
  case $out in *ROMWELD_PATH_MUSIC_TITEL_BIN*) ;; *) fail "the compiler did not name the misspelt path: $out" ;; esac
  echo "header project ($generator): ok"
done
