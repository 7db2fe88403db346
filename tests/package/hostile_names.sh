# Asset names that mean something to GNU make, Ninja or CMake, for the build
# integration scripts. Sourced after image_listing.sh; the caller defines
# fail and build (one build of the image; fails the test when it fails).

# Each would run a command, be globbed, be split or be dropped if it were
# written into the dependency file as it is. Those that would run something
# create a file named canary.
hostile_names=(
  'x!=touch${IFS}canary' 'y!=touch canary' 'semi;touch canary' '$(shell touch canary)' '`touch canary`'
  '$(touch canary)' '$@' '$$' '$<' '#1' 'a=b' 'a:=b' 'a::=b' 'a+=b' 'a?=b' '100%' '%.png'
  'sprite[1].png' 'a*b' 'a?b' 'a:b' 'a;b' 'a|b' 'a&b' "a'b" 'a"b' 'a<b' 'a>b' 'a{b}' 'lib(member)'
  'trailing\' 'back\slash' 'back\ slash' 'trailing ' ' leading' 'a  b' $'tab\there' $'two\nlines'
  $'cr\rx' $'esc\e[31m' $'bel\a' $'latin1 \xe9t\xe9' $'nbsp\xc2\xa0' 'caf'$'\xc3\xa9' '-lc' '~x'
  '.PHONY' '.SUFFIXES' '.c.o' 'include' 'export x' 'define'
  # Ninja's reader drops these bytes: what is left names the sibling "a".
  'a:' 'a;' 'a?' 'a*' 'a|' 'a&' "a'" 'a"' 'a<' 'a>' 'a`' 'a\'
)

# The image's entries as kind and size, sorted: what a stale image gets wrong.
entry_sizes() { listing | awk '{ print $1, $2 }' | sort; }

# No command ran: no file named canary anywhere below $1.
expect_no_canary() {
  [ -z "$(find "$1" -name canary -print -quit)" ] || fail "$2: a command from a name ran"
}

# The image holds the entries it held at the start ($baseline) plus $1
# (kind and size lines).
expect_entries() {
  local expected
  expected=$( { printf '%s\n' "$baseline"; [ -z "$1" ] || printf '%s\n' "$1"; } | sed '/^$/d' | sort)
  [ "$(entry_sizes)" = "$expected" ] || fail "$2: the image does not follow the tree: $(listing)"
  "$romweld_ls" --check "$image" >/dev/null || fail "$2: image does not pass --check"
}

# Each name (those given after $2, or all of the table), as a file and as a
# directory in the asset tree $1, is added, edited and removed: every build
# succeeds, runs nothing (canaries are looked for below $2) and leaves an
# image with the tree's contents.
expect_hostile_names_followed() {
  local root=$1 watch=$2 name baseline
  shift 2
  local names=("${@:-${hostile_names[@]}}")
  # A stale image is easy to miss when what a tool reads for a name (its glob,
  # the name less the bytes the tool drops) is a sibling.
  printf 'old' > "$root/sprite1.png"
  printf 'old' > "$root/a"
  build "siblings added"
  baseline=$(entry_sizes)

  for name in "${names[@]}"; do
    tick; printf '1' > "$root/$name"
    build "added file $name"; expect_entries '- 1' "added file $name"
    tick; printf '22' > "$root/$name"
    build "edited file $name"; expect_entries '- 2' "edited file $name"
    tick; rm "$root/$name"
    build "removed file $name"; expect_entries '' "removed file $name"

    tick; mkdir "$root/$name"; printf '1' > "$root/$name/f"
    build "added directory $name"; expect_entries $'d 16\n- 1' "added directory $name"
    tick; printf '22' > "$root/$name/f"
    build "edited in directory $name"; expect_entries $'d 16\n- 2' "edited in directory $name"
    tick; printf '333' > "$root/$name/g"
    build "added to directory $name"; expect_entries $'d 32\n- 2\n- 3' "added to directory $name"
    tick; rm -r "$root/$name"
    build "removed directory $name"; expect_entries '' "removed directory $name"
    expect_no_canary "$watch" "$name"
  done
  rm "$root/sprite1.png" "$root/a"
  build "removed the siblings"
}
