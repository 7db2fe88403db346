#!/usr/bin/env bash
# The README's quick start, as a newcomer runs it: its shell block, run in
# an empty directory with the tools under test on PATH, must pack an image
# that passes --check and extracts to the assets it made, holding the file
# its C snippet looks up. With an ARM compiler and the emulator runner, the
# program is the C snippet itself, built with the example's start-up code
# and layout at -O0 (a debug build) and -O2: run in the emulator, each must
# show that file's contents, both packed as the block says and packed with
# -z (which it must decode). Otherwise a stand-in program is packed.
#   quick_start_test.sh README ROMWELD ROMWELD_LS [ARM_GCC GBA_RUN SOURCE_DIR]
set -euo pipefail
readme=$1
romweld=$(realpath "$2")
romweld_ls=$(realpath "$3")
arm_gcc=${4:-}
gba_run=${5:+$(realpath "$5")}
source_dir=${6:-}
work=$(mktemp -d /tmp/romweld-quick-start-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'quick start (%s): %s\n' "$case_name" "$*" >&2; exit 1; }
case_name=README

# block LANG: the first LANG code block of the README's "Quick start".
block() {
  sed -n '/^## Quick start/,/^## /p' "$readme" |
    awk -v lang="$1" '!done && $0 == "```" lang { on = 1; next } on && $0 == "```" { on = 0; done = 1 } on'
}
commands=$(block sh)
[ -n "$commands" ] || fail "no sh block in the README's Quick start"
snippet=$(block c)
looked_up=$(sed -n 's/.*romweld_lookup([^,]*, *"\([^"]*\)".*/\1/p' <<<"$snippet")
[ -n "$looked_up" ] || fail "the Quick start's C snippet looks up no path"
pack_line=$(grep -m 1 '^romweld .* -o ' <<<"$commands") || fail "no romweld command with -o in the Quick start"
pack_line=${pack_line%%#*}
image=$(grep -o -- '-o [^ ]*' <<<"$pack_line" | cut -c4-)
system=$(grep -o -- '-s [^ ]*' <<<"$pack_line" | cut -c4-)
root=$(awk '{ print $NF }' <<<"$pack_line")

mkdir "$work/bin"
ln -s "$romweld" "$work/bin/romweld"
ln -s "$romweld_ls" "$work/bin/romweld-ls"

# The program: the snippet in main(), its one call of the game's own showing
# the text as the report gba-run prints, or a stand-in.
if [ -n "$arm_gcc" ]; then
  shown=$(grep -o '\b[A-Za-z_][A-Za-z0-9_]* *(' <<<"$snippet" | tr -d ' (' | sort -u |
          grep -v -x -e 'if' -e 'sizeof' -e 'romweld_.*') || true
  [ "$(wc -w <<<"$shown")" = 1 ] || fail "the C snippet should call one function of the game's, not: $shown"
  {
    grep '^#' <<<"$snippet"
    cat <<EOC
#define REPORT ((volatile uint32_t*)0x02000000)
static void $shown(const char* text) {
    volatile char* out = (volatile char*)(REPORT + 2);
    uint32_t n = 0;
    while (text[n]) { out[n] = text[n]; ++n; }
    REPORT[1] = n;
}
int main(void) {
    REPORT[1] = 0;
    {
$(grep -v '^#' <<<"$snippet")
    }
    REPORT[0] = 0x4E445752u; /* "RWDN": the report is complete */
    for (;;) {}
}
EOC
  } > "$work/main.c"
  programs=()
  for level in -O0 -O2; do
    "$arm_gcc" -std=c99 -mcpu=arm7tdmi -mthumb -mthumb-interwork $level -ffreestanding -nostdlib -nostartfiles \
      -Wall -Wextra -Wpedantic -Werror -I"$source_dir/src/reader" -I"$source_dir/src/image" \
      -T "$source_dir/examples/console/gba.ld" "$source_dir/examples/console/crt0.s" \
      "$source_dir/examples/console/runtime.c" "$work/main.c" -lgcc -o "$work/program.elf" 2>"$work/errors" ||
      fail "the C snippet does not build as a program at $level:"$'\n'"$(cat "$work/main.c")"$'\n'"$(cat "$work/errors")"
    "${arm_gcc%gcc}objcopy" -O binary "$work/program.elf" "$work/program$level.gba"
    programs+=("$level")
  done
else
  printf 'program' > "$work/program.gba"
  programs=("")
fi

# The cases: each program, packed by the commands as written and with every
# file compressed.
for level in "${programs[@]}"; do
  for z in "" "-z 'lz77:**'"; do
    case_name="program ${level:-stand-in}, romweld ${z:-as written}"
    game="$work/game$level ${z:-plain}"
    mkdir "$game"
    cp "$work/program$level.gba" "$game/$system"
    run=$(sed "s|^romweld \(.* -o \)|romweld $z \1|" <<<"$commands")
    (cd "$game" && PATH="$work/bin:$PATH" bash -euo pipefail -c "$run") > "$work/output" 2>&1 ||
      fail "the commands failed:"$'\n'"$run"$'\n'"$(cat "$work/output")"
    cd "$game"
    [ -f "$image" ] || fail "no image '$image' after:"$'\n'"$run"
    "$romweld_ls" --check "$image" >/dev/null || fail "$image does not pass --check"
    "$romweld_ls" --extract "$game.extracted" "$image" >/dev/null
    diff -r "$root" "$game.extracted" || fail "$image does not hold what $root holds"
    [ -f "$root/$looked_up" ] || fail "the C snippet looks up $looked_up, which the commands do not pack"
    # The listing has an encoding column only when some file is encoded.
    encoding=$("$romweld_ls" "$image" "$looked_up" | awk 'NR == 2 { print ($2 ~ /^[0-9]+$/ ? "raw" : $2) }')
    [ "$encoding" = "$([ -n "$z" ] && echo lz77 || echo raw)" ] || fail "$looked_up stored as $encoding"
    cmp -s "$system" <(head -c "$(stat -c %s "$system")" "$image") || fail "$image does not start with the program"
    if [ -n "$gba_run" ]; then
      shown_text=$("$gba_run" --frames 60 "$image") || fail "gba-run failed on $image"
      [ "$shown_text" = "$(cat "$root/$looked_up")" ] ||
        fail "the program showed '$shown_text', not the contents of $looked_up"
    fi
    cd "$work"
  done
done
echo "quick start: ok${arm_gcc:+, on the console too}"
