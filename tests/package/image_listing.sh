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
