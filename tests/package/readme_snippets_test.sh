#!/usr/bin/env bash
# Every C snippet in the README is console code a reader copies: each must
# mount with the recommended romweld_mount_after (never the unbounded
# romweld_mount scan) and compile against the reader as C99 with every
# warning an error. The game's own functions a snippet calls (play, ...) are
# declared for it; a snippet that includes a header of the game's own is
# checked for its calls only.
#   readme_snippets_test.sh README CC READER_DIR IMAGE_FORMAT_DIR
set -euo pipefail
readme=$1
cc=$2
reader_dir=$3
format_dir=$4
work=$(mktemp -d /tmp/romweld-snippets-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "README snippets: $*" >&2; exit 1; }

awk -v dir="$work" '
  /^```c$/ { on = 1; n++; file = dir "/snippet" n ".c"; next }
  on && /^```$/ { on = 0; close(file); next }
  on { print > file }' "$readme"
snippets=("$work"/snippet*.c)
[ -e "${snippets[0]}" ] || fail "no C snippet in the README"

mounting=0
for snippet in "${snippets[@]}"; do
  name="C snippet $(basename "$snippet" .c | tr -dc 0-9) of the README"
  grep -n 'romweld_mount *(' "$snippet" &&
    fail "$name mounts with the unbounded romweld_mount: use romweld_mount_after"
  grep -q 'romweld_mount_after *(' "$snippet" && mounting=$((mounting + 1))
  own=$(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$snippet" | grep -v -x -e romweld_fs.h -e image_format.h || true)
  if [ -n "$own" ]; then
    echo "$name: not compiled, it includes the game's own $own"
    continue
  fi
  # The game's functions: whatever is called and is neither the reader's nor C.
  called=$(grep -o '\b[A-Za-z_][A-Za-z0-9_]* *(' "$snippet" | tr -d ' (' | sort -u |
           grep -v -x -e 'if' -e 'while' -e 'for' -e 'switch' -e 'return' -e 'sizeof' -e 'romweld_.*' || true)
  {
    echo '#include "romweld_fs.h"'
    grep '^#' "$snippet" || true
    for function in $called; do echo "int $function();"; done
    echo 'void snippet(void) {'
    grep -v '^#' "$snippet"
    echo '}'
  } > "$work/compiled.c"
  "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -Wno-unused-variable -ffreestanding -I"$reader_dir" -I"$format_dir" \
    -c -o /dev/null "$work/compiled.c" 2>"$work/errors" ||
    fail "$name does not compile:"$'\n'"$(cat "$work/compiled.c")"$'\n'"$(cat "$work/errors")"
done
[ "$mounting" -gt 0 ] || fail "no README snippet shows how to mount"
echo "README snippets: ${#snippets[@]} checked, ok"
