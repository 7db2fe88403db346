#!/usr/bin/env bash
# Runs romweld from a hand-written Ninja rule that reads its dependency file
# (depfile with deps = gcc, as Ninja users write it) on a tiny game project:
# a change, an added and a removed file repack, a build with no change does
# not, and asset names Ninja's reader would drop or split run nothing and are
# never missed.
#   ninja_rule_test.sh ROMWELD ROMWELD_LS
set -euo pipefail
romweld=$1
romweld_ls=$2
work=$(mktemp -d /tmp/romweld-ninja-XXXXXX)
trap 'rm -rf "$work"' EXIT
game="$work/my game"

fail() { printf 'ninja rule: %s\n' "$*" >&2; exit 1; }

mkdir -p "$game/assets"
cat > "$game/build.ninja" <<EOF
rule pack
  command = "$romweld" -s game.gba -o \$out -d \$out.d assets
  depfile = \$out.d
  deps = gcc
build game_fs.gba: pack game.gba
EOF
printf 'program' > "$game/game.gba"
printf 'hello' > "$game/assets/a b.txt"

image="$game/game_fs.gba"
source "$(dirname "$0")/image_listing.sh"
source "$(dirname "$0")/hostile_names.sh"
# Builds, and tells whether romweld ran.
packed() {
  local out
  out=$(ninja -C "$game" 2>&1) || fail "ninja failed: $out"
  case $out in *"no work to do"*) return 1 ;; *) return 0 ;; esac
}
build() { packed || true; }
packed || fail "first build did not pack"
expect_listing '- 5 a b.txt'
! packed || fail "a build with no change packed again"
tick; printf 'hello, world' > "$game/assets/a b.txt"
packed || fail "a change did not repack"
expect_listing '- 12 a b.txt'
tick; printf 'x' > "$game/assets/x.bin"
packed || fail "an added file did not repack"
! packed || fail "a build with no change packed again"
tick; rm "$game/assets/x.bin"
packed || fail "a removed file did not repack"
expect_listing '- 12 a b.txt'

expect_hostile_names_followed "$game/assets" "$work"

# Each name alone (as a file, as a directory): one project packing the image
# fs_I.gba from the tree assets_I with the rule above, all built by one ninja.
names_game="$work/names game"
mkdir -p "$names_game"
cp "$game/game.gba" "$names_game/"
make_slot_roots "$names_game/assets_" "${#hostile_names[@]}"
{
  sed -n '/^rule pack/,/^  deps/p' "$game/build.ninja" | sed 's/ assets$/ $root/'
  for i in "${!slot_roots[@]}"; do printf 'build fs_%s.gba: pack game.gba\n  root = assets_%s\n' "$i" "$i"; done
} > "$names_game/build.ninja"
build_slots() { local out; out=$(ninja -C "$names_game" 2>&1) || fail "$1: ninja failed: $out"; }
# The images ninja -n would repack.
stale_slots() {
  local out
  out=$(ninja -n -C "$names_game" 2>&1) || fail "ninja -n failed: $out"
  grep -o ' -o fs_[0-9]*\.gba ' <<<"$out" | tr -dc '0-9\n' || true
}
expect_names_alone_followed "$work" "${hostile_names[@]}"
# Once the tree holds plain names again, builds with no change pack nothing.
packed || true
! packed || fail "a build with no change packed again after the hostile names"
echo "ninja rule: ok"
