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

# Each name (those given after $2, or all of the table), as a file in the
# asset tree $1 and as a directory in its subdirectory dirs/, all at once:
# added, edited and removed, each step one build that must succeed, run
# nothing (canaries are looked for below $2) and leave an image with the
# tree's contents. With these names in the tree romweld leaves some out of
# the dependency file and the image is packed at every build: whether an
# edit of each name alone repacks is expect_names_alone_followed's question.
expect_hostile_names_followed() {
  local root=$1 watch=$2 name baseline
  shift 2
  local names=("${@:-${hostile_names[@]}}")
  local count=${#names[@]}
  baseline=$(entry_sizes)

  local files=("${names[@]/#/$root/}") dirs=("${names[@]/#/$root/dirs/}")
  local dirs_entry="d $((16 * count))"
  tick; for name in "${files[@]}"; do printf '1' > "$name"; done
  mkdir "$root/dirs" "${dirs[@]}"; for name in "${dirs[@]}"; do printf '1' > "$name/f"; done
  build "added"
  expect_entries "$dirs_entry"$'\n'"$(repeat_lines $'- 1\nd 16\n- 1' "$count")" "added"
  tick; for name in "${files[@]}"; do printf '22' > "$name"; done
  for name in "${dirs[@]}"; do printf '22' > "$name/f"; printf '333' > "$name/g"; done
  build "edited, and added in the directories"
  expect_entries "$dirs_entry"$'\n'"$(repeat_lines $'- 2\nd 32\n- 2\n- 3' "$count")" \
    "edited, and added in the directories"
  tick; rm -r "${files[@]}" "$root/dirs"
  build "removed"; expect_entries '' "removed"
  expect_no_canary "$watch" "the names all at once"
}

# repeat_lines TEXT COUNT: TEXT (one or more lines) COUNT times.
repeat_lines() {
  local i
  for ((i = 0; i < $2; ++i)); do printf '%s\n' "$1"; done
}

# Each name alone in an asset tree of its own, beside two plain siblings: a
# name romweld leaves out of the dependency file makes it name
# OUTPUT/romweld-unlisted-inputs, which repacks at every build and would hide
# a stale image from any other name in the same tree. The trees are images
# of one project, built together: the caller sets slot_roots (twice as many
# asset trees as names: name i goes as a file into tree i, and as a
# directory into tree COUNT + i) and defines build_slots (builds every
# image; fails the test when the build fails) and stale_slots (prints the
# numbers of the images the build tool would repack now, asking it without
# packing where it can, else building and setting stale_slots_builds; fails
# the test when the tool fails).
#
# After one build, the tool is asked. An image stale at once holds a name
# that was left out: it repacks at every build, nothing more to ask. Every
# other one must be stale after each edit: the file edited, then removed;
# the file in the directory edited, a file added to the directory (the
# first file dated back before the image, so that the question is about
# the directory), then the directory removed.
expect_names_alone_followed() {
  local watch=$1 i
  shift
  local names=("$@")
  local count=${#names[@]}
  local files=() dirs=() listed=() built_before
  # A stale image is easy to miss when what a tool reads for a name (its glob,
  # the name less the bytes the tool drops) is a sibling.
  for i in "${!slot_roots[@]}"; do printf 'old' > "${slot_roots[i]}/sprite1.png"; printf 'old' > "${slot_roots[i]}/a"; done
  for i in "${!names[@]}"; do
    files+=("${slot_roots[i]}/${names[i]}")
    dirs+=("${slot_roots[count + i]}/${names[i]}")
    printf '1' > "${files[i]}"
  done
  mkdir "${dirs[@]}"
  for i in "${!names[@]}"; do printf '1' > "${dirs[i]}/f"; done
  built_before=$((EPOCHSECONDS - 2))
  build_slots "added"
  for i in $(slots_not_stale); do listed[i]=1; done

  tick
  for i in "${!names[@]}"; do
    [ -z "${listed[i]:-}" ] || printf '22' > "${files[i]}"
    [ -z "${listed[count + i]:-}" ] || printf '22' > "${dirs[i]}/f"
  done
  expect_stale_slots "edited the file, or the file in the directory"
  for i in "${!names[@]}"; do
    [ -z "${listed[count + i]:-}" ] && continue
    touch -d "@$built_before" "${dirs[i]}/f"
    printf '333' > "${dirs[i]}/g"
  done
  rm "${files[@]}"
  expect_stale_slots "removed the file, or added to the directory"
  rm -r "${dirs[@]}"
  expect_stale_slots "removed the directory" "$count"
  expect_no_canary "$watch" "the names alone"

  # Plain names again: the tool answers "up to date", so the answers above
  # were its own. A stale_slots that builds (stale_slots_builds set) has
  # shown that already, when it packed no listed image at once.
  [ -n "${stale_slots_builds:-}" ] && return
  build_slots "the names removed"
  expect_no_stale_slot "the names removed"
}

# make_slot_roots PREFIX COUNT: sets slot_roots to the directories PREFIX0
# to PREFIX(2 COUNT - 1), made here, for COUNT names.
make_slot_roots() {
  local i
  slot_roots=()
  for ((i = 0; i < 2 * $2; ++i)); do slot_roots+=("$1$i"); done
  mkdir -p "${slot_roots[@]}"
}

# The numbers of the slots that stale_slots leaves out.
slots_not_stale() {
  local -A stale=()
  local i
  for i in $(stale_slots); do stale[$i]=1; done
  for i in "${!slot_roots[@]}"; do [ -n "${stale[$i]:-}" ] || echo "$i"; done
}

# expect_stale_slots WHAT [FIRST]: stale_slots names every slot from FIRST
# (default 0) on that is listed.
expect_stale_slots() {
  local -A stale=()
  local i missed=()
  for i in $(stale_slots); do stale[$i]=1; done
  for i in "${!listed[@]}"; do
    [ "$i" -lt "${2:-0}" ] || [ -n "${stale[$i]:-}" ] || missed+=("$i")
  done
  [ ${#missed[@]} = 0 ] || fail "$1: the image is left stale for: $(slot_names "${missed[@]}")"
}

# expect_no_stale_slot WHAT: stale_slots names no slot.
expect_no_stale_slot() {
  local stale
  stale=$(stale_slots)
  [ -z "$stale" ] || fail "$1: stale with plain names: $(slot_names $stale)"
}

# The names in the given slots, quoted for a message.
slot_names() {
  local i
  for i in "$@"; do
    if [ "$i" -lt "$count" ]; then printf 'file %q ' "${names[i]}"; else printf 'directory %q ' "${names[i - count]}"; fi
  done
}
