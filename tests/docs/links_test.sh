#!/usr/bin/env bash
# Every relative link in README.md and docs/*.md under DIR (a source tree,
# or the documentation directory a package installs) names a file that
# exists, and a link with #anchor names a heading of its page (as GitHub
# forms anchors: lower case, spaces to '-', other punctuation dropped).
# Links in code blocks and code spans are text, not links.
#   links_test.sh DIR
set -euo pipefail
dir=$1

fail() { echo "doc links: $*" >&2; exit 1; }

# The targets of the page's links outside code, one a line.
links() {
  awk '
    /^```/ { code = !code; next }
    code { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^)]*\)/)) {
        print substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

# The anchors of the page's headings, one a line.
anchors() {
  awk '
    /^```/ { code = !code; next }
    !code && /^#+ / {
      text = tolower($0)
      sub(/^#+ /, "", text)
      gsub(/[^a-z0-9 _-]/, "", text)
      gsub(/ /, "-", text)
      print text
    }' "$1"
}

pages=("$dir/README.md" "$dir"/docs/*.md)
[ -f "${pages[0]}" ] || fail "no README.md in $dir"
[ -e "${pages[1]}" ] || fail "no docs/*.md in $dir"
checked=0
for page in "${pages[@]}"; do
  while IFS= read -r link; do
    case $link in
      *://* | mailto:*) continue ;;
      '') fail "$page: an empty link" ;;
    esac
    path=${link%%#*}
    target=$page
    [ -z "$path" ] || target=$(dirname "$page")/$path
    [ -e "$target" ] || fail "$page: $link: no such file"
    if [ "$path" != "$link" ]; then
      anchor=${link#*#}
      anchors "$target" | grep -qxF "$anchor" || fail "$page: $link: no heading with that anchor"
    fi
    checked=$((checked + 1))
  done < <(links "$page")
done
[ "$checked" -gt 0 ] || fail "no relative link in ${pages[*]}"
echo "doc links: $checked checked in ${#pages[@]} pages, ok"
