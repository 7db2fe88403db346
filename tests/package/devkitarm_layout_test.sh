#!/usr/bin/env bash
# The documented snippet for devkitARM-style Makefiles, put into a stand-in
# Makefile of that layout (written here: the outer Make makes build/ and
# runs Make again inside it with OUTPUT, TOPDIR and VPATH exported; inside,
# $(OUTPUT).gba comes from $(OUTPUT).elf, made from the sources' objects).
# Compiling and linking are stand-ins (cat), so no cross compiler is needed.
# The packed image must be the default goal, hold the program and the
# assets, and be remade exactly when a source, an asset, romweld's options
# or SOURCE_DATE_EPOCH changes; clean removes it.
#   devkitarm_layout_test.sh ROMWELD ROMWELD_LS PAGE
set -euo pipefail
romweld=$1
romweld_ls=$2
page=$3
work=$(mktemp -d /tmp/romweld-devkitarm-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { printf 'devkitARM layout: %s\n' "$*" >&2; exit 1; }
source "$(dirname "$0")/image_listing.sh"

project="$work/mygame"   # Make cannot take a space in these paths
mkdir -p "$project/source" "$project/assets/music"
snippet=$(doc_block "$page" make '$(OUTPUT)_fs.gba') || true
[ -n "$snippet" ] || fail "no make block with \$(OUTPUT)_fs.gba in $page"
snippet=$(sed "s|^\tromweld |\t\"$romweld\" |" <<<"$snippet")

# The stand-in template. The page says where the snippet goes: in the
# part run inside build/, after the rule for $(OUTPUT).gba.
{
  cat <<'EOF'
.SUFFIXES:
TARGET  := $(notdir $(CURDIR))
BUILD   := build
SOURCES := source

ifneq ($(BUILD),$(notdir $(CURDIR)))

export OUTPUT := $(CURDIR)/$(TARGET)
export TOPDIR := $(CURDIR)
export VPATH  := $(foreach dir,$(SOURCES),$(CURDIR)/$(dir))
CFILES        := $(foreach dir,$(SOURCES),$(notdir $(wildcard $(dir)/*.c)))
export OFILES := $(CFILES:.c=.o)

.PHONY: $(BUILD) clean

$(BUILD):
	@[ -d $@ ] || mkdir -p $@
	@$(MAKE) --no-print-directory -C $(BUILD) -f $(CURDIR)/Makefile

clean:
	@echo clean ...
	@rm -fr $(BUILD) $(TARGET).elf $(TARGET).gba $(TARGET)_fs.gba $(TARGET)_fs.gba.d $(TARGET)_fs.gba.options

else

$(OUTPUT).gba : $(OUTPUT).elf
EOF
  printf '%s\n' "$snippet"
  cat <<'EOF'

$(OUTPUT).elf : $(OFILES)
	@echo linking $(notdir $@)
	@cat $^ > $@

%.o : %.c
	@echo compiling $(notdir $<)
	@cat $< > $@

%.gba : %.elf
	@echo built ... $(notdir $@)
	@cp $< $@

endif
EOF
} > "$project/Makefile"

printf 'int main;' > "$project/source/main.c"
printf 'int helper;' > "$project/source/helper.c"
printf 'la la' > "$project/assets/music/title.bin"
image="$project/mygame_fs.gba"

make_args=()   # variables on make's command line
run_make() { out=$(make -C "$project" "${make_args[@]}" 2>&1) || fail "make failed: $out"; }
expect_packed() {
  run_make
  case $out in *"-s $project/mygame.gba"*) ;; *) fail "$1: not repacked: $out" ;; esac
  # The image starts with the program, byte for byte.
  cmp -s -n "$(stat -c %s "$project/mygame.gba")" "$project/mygame.gba" "$image" ||
    fail "$1: the image does not start with the program"
}
expect_not_packed() {
  run_make
  case $out in *"-s $project/mygame.gba"*) fail "$1: repacked: $out" ;; esac
}

expect_packed "first make"
[ -f "$project/build/main.o" ] && [ -f "$project/mygame.elf" ] || fail "the layout did not build in build/"
expect_listing $'d 16 music/\n- 5 music/title.bin'
expect_not_packed "make with no change"

tick; printf 'int main = 2;' > "$project/source/main.c"
expect_packed "a changed source"
case $out in *"compiling main.c"*) ;; *) fail "the changed source was not compiled: $out" ;; esac
expect_not_packed "make with no change"

tick; printf 'louder' > "$project/assets/music/title.bin"
expect_packed "a changed asset"
expect_listing $'d 16 music/\n- 6 music/title.bin'
tick; printf 'hi' > "$project/assets/hello.txt"
expect_packed "an added asset"
expect_listing $'- 2 hello.txt\nd 16 music/\n- 6 music/title.bin'
tick; rm "$project/assets/hello.txt"
expect_packed "a removed asset"
expect_listing $'d 16 music/\n- 6 music/title.bin'
expect_not_packed "make with no change"

export SOURCE_DATE_EPOCH=1700000000
expect_packed "SOURCE_DATE_EPOCH set"
"$romweld_ls" "$image" | grep -q ' 2023-11-14 22:13:20 /$' || fail "the image is not dated by SOURCE_DATE_EPOCH"
expect_not_packed "the same SOURCE_DATE_EPOCH"
unset SOURCE_DATE_EPOCH
expect_packed "SOURCE_DATE_EPOCH unset"

# Options given on the outer make's command line reach the Make run inside
# build/, and repack when they change.
make_args=("ROMWELD_FLAGS=-x music")
expect_packed "ROMWELD_FLAGS on make's command line"
expect_listing ""
expect_not_packed "the same ROMWELD_FLAGS"
make_args=()
expect_packed "the Makefile's ROMWELD_FLAGS again"
expect_listing $'d 16 music/\n- 6 music/title.bin'
expect_not_packed "make with no change"

make -C "$project" clean >/dev/null
leftovers=$(cd "$project" && ls -A | grep -v -x -e Makefile -e source -e assets || true)
[ -z "$leftovers" ] || fail "clean left: $leftovers"
echo "devkitARM layout: ok"
