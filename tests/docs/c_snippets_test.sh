#!/usr/bin/env bash
# Every C snippet in the README and the docs pages is console code a reader
# copies: each must mount with the recommended romweld_mount_after (never
# the unbounded romweld_mount scan) and compile against the reader as C99
# with every warning an error. The game's own functions a snippet calls
# (play, ...) are declared for it; a snippet that includes a header of the
# game's own is checked for its calls only. The first page (the README's
# quick start) must show how to mount.
#   c_snippets_test.sh CC READER_DIR IMAGE_FORMAT_DIR PAGE...
set -euo pipefail
cc=$1
reader_dir=$2
format_dir=$3
shift 3
work=$(mktemp -d /tmp/romweld-snippets-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "C snippets: $*" >&2; exit 1; }

# check_snippet FILE NAME: the snippet's mount call and its compilation;
# counts it in mounting when it mounts with romweld_mount_after.
check_snippet() {
  local snippet=$1 name=$2 own called function
  grep -n 'romweld_mount *(' "$snippet" &&
    fail "$name mounts with the unbounded romweld_mount: use romweld_mount_after"
  grep -q 'romweld_mount_after *(' "$snippet" && mounting=$((mounting + 1))
  own=$(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$snippet" | grep -v -x -e romweld_fs.h -e image_format.h || true)
  if [ -n "$own" ]; then
    echo "$name: not compiled, it includes the game's own $own"
    return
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
}

total=0
first=1
for page in "$@"; do
  rm -f "$work"/snippet*.c
  awk -v dir="$work" '
    /^```c$/ { on = 1; n++; file = dir "/snippet" n ".c"; next }
    on && /^```$/ { on = 0; close(file); next }
    on { print > file }' "$page"
  mounting=0
  for snippet in "$work"/snippet*.c; do
    [ -e "$snippet" ] || continue
    name="C snippet $(basename "$snippet" .c | tr -dc 0-9) of $(basename "$page")"
    check_snippet "$snippet" "$name"
    total=$((total + 1))
  done
  [ "$first" = 0 ] || [ "$mounting" -gt 0 ] || fail "no C snippet of $page shows how to mount"
  first=0
done
[ "$total" -gt 0 ] || fail "no C snippet in $*"
echo "C snippets: $total checked in $# pages, ok"
