# Shared by the build integration scripts, which set romweld_ls and image
# and define fail. Sourced, not run.

# The packed image's entries below the root, one a line: kind, size, path.
listing() {
  "$romweld_ls" "$image" | tail -n +3 |
    awk '{ path = $0; for (i = 0; i < 5; ++i) sub(/^ *[^ ]+ +/, "", path); print $1, $2, path }'
}

# The image passes --check and lists exactly what is expected.
expect_listing() {
  "$romweld_ls" --check "$image" >/dev/null || fail "image does not pass --check"
  local got
  got=$(listing)
  [ "$got" = "$1" ] || fail "$(printf 'expected:\n%s\ngot:\n%s' "$1" "$got")"
}

# File times are kept in nanoseconds: a short pause keeps changes apart.
tick() { sleep 0.01; }

# doc_block PAGE LANG TEXT: the first LANG code block of the page's
# "Use it in your game" section that holds TEXT, as the page shows it.
doc_block() {
  sed -n '/^## Use it in your game/,/^## /p' "$1" |
    awk -v lang="$2" -v text="$3" '
      $0 == "```" lang { on = 1; block = ""; next }
      on && $0 == "```" { on = 0; if (!done && index(block, text)) { printf "%s", block; done = 1 }; next }
      on { block = block $0 "\n" }'
}
