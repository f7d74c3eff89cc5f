# The recipe for a whole tree, exactly as the manual and the man page give
# it: find and xargs run examples/quillix-into.sh on every file of
# a small tree (names with a blank and with a line end, a directory whose
# name ends in a line end, a hidden file, an empty one, a symbolic link, one
# unreadable file). The new tree holds each converted file once, the
# unreadable one is reported with its status, and xargs goes on after every
# failure, even quillix's 255.
# Usage: bash tree_test.sh QUILLIX EXAMPLES_DIRECTORY QUILLIX.DOC QUILLIX.1
QUILLIX=$(realpath "$1")
examples=$(realpath "$2")
documents=("$(realpath "$3")" "$(realpath "$4")")
source "$(dirname "$0")/lib.sh"

recipe='find old -type f -print0 | xargs -0 -r -n 1 -P "$(nproc)" ./quillix-into.sh old new /1'

# Each document shows the recipe, written over lines that end in "|" or
# "\" as it may be (and with the man page's "\-" for "-").
for document in "${documents[@]}"; do
  sed -e ':join' -e '/[|\\]$/{N;s/\\\n[[:space:]]*/ /;s/|\n[[:space:]]*/| /;b join' -e '}' -e 's/\\-/-/g' \
    "$document" | grep -F -- "$recipe" >/dev/null || fail "$(basename "$document") does not show the recipe: $recipe"
done

# Run as root, the test cannot make a file unreadable by its mode alone:
# the recipe then runs without the capabilities that override file modes.
drop=()
if ((EUID == 0)); then
  drop=(setpriv --bounding-set=-dac_override,-dac_read_search)
  printf 'x' >"$scratch/probe"
  chmod 000 "$scratch/probe"
  if ! command -v setpriv >/dev/null || "${drop[@]}" cat "$scratch/probe" >/dev/null 2>&1; then
    echo "run as root, and setpriv cannot drop the capabilities that override file modes: skipped"
    exit 77
  fi
fi

work="$scratch/work"
lined=$'old/a directory\n'
mkdir -p "$work/old/sub/deeper" "$work/$lined" "$scratch/bin"
cd "$work" || exit 1
cp "$examples/dos-to-unix.dat" quillix1.dat
cp "$examples/quillix-into.sh" .
blank='old/with blank.txt'
newline=$'old/new\nline.txt'
printf 'one\r\ntwo\r\n' >old/plain.txt
printf 'a blank\r\n' >"$blank"
printf 'a line end\r\n' >"$newline"
printf 'hidden\r\n' >old/.hidden
: >old/empty
printf 'deep\r\n\r\n' >old/sub/deeper/file.txt
printf 'below a line end\r\n' >"$lined/file"
printf 'secret\r\n' >old/sub/unreadable
chmod 000 old/sub/unreadable
ln -s plain.txt old/link
converted=(old/plain.txt "$blank" "$newline" old/.hidden old/empty old/sub/deeper/file.txt "$lined/file")

# quillix on the PATH, as the recipe expects it; every run is logged, so
# that a file converted twice shows.
cat >"$scratch/bin/quillix" <<EOF
#!/bin/sh
printf '%s\\0' "\$1" >>"$scratch/runs"
exec "$QUILLIX" "\$@"
EOF
chmod +x "$scratch/bin/quillix"
export PATH="$scratch/bin:$PATH"

# run_recipe: the recipe in the working directory, its standard error in
# $scratch/stderr; sets status.
run_recipe() {
  : >"$scratch/runs"
  rm -rf new
  "${drop[@]}" sh -c "$recipe" 2>"$scratch/stderr"
  status=$?
}

# nul_list WORDS...: the words, each ended by a NUL, sorted.
nul_list() {
  printf '%s\0' "$@" | sort -z
}

# same_list WHAT EXPECTED ACTUAL: two NUL-ended lists, shown with the NULs
# as line ends (and line ends in names as "?") where they differ.
same_list() {
  cmp -s "$2" "$3" && return
  fail "$1: expected [$(tr '\n\0' '?\n' <"$2")], got [$(tr '\n\0' '?\n' <"$3")]"
}

run_recipe
((status == 123)) || fail "the recipe with one unreadable file: xargs status $status, not 123"
printf '%s\n' "old/sub/unreadable: error: status 252: Cannot open input file: old/sub/unreadable" >"$scratch/expected"
same_bytes "the report of the unreadable file" "$scratch/expected" "$scratch/stderr" ||
  cat "$scratch/stderr" >&2
nul_list "${converted[@]}" old/sub/unreadable >"$scratch/expected.runs"
sort -z "$scratch/runs" >"$scratch/actual.runs"
same_list "one run for each regular file" "$scratch/expected.runs" "$scratch/actual.runs"
(cd new && find . -print0 | sort -z) >"$scratch/actual.tree"
nul_list . ./sub ./sub/deeper "./${lined#old/}" "${converted[@]/#old/.}" >"$scratch/expected.tree"
same_list "the new tree" "$scratch/expected.tree" "$scratch/actual.tree"
for file in "${converted[@]}"; do
  tr -d '\r' <"$file" >"$scratch/expected.file"
  same_bytes "new/${file#old/}" "$scratch/expected.file" "new/${file#old/}"
done

# A malformed settings file: quillix ends every run with 255, which would
# stop xargs at its first; through the wrapper every file is tried and
# reported.
printf 'A blank line among the entries. delimiter=|\na|b|\n\n' >quillix1.dat
run_recipe
((status == 123)) || fail "the recipe with a malformed settings file: xargs status $status, not 123"
{
  for file in "${converted[@]}"; do
    printf '%s\n' "$file: error: status 255: Incorrect .DAT file See line 3 or delimiter definition"
  done
  printf '%s\n' "old/sub/unreadable: error: status 252: Cannot open input file: old/sub/unreadable"
} | sort >"$scratch/expected"
sort "$scratch/stderr" >"$scratch/actual"
same_bytes "the reports with a malformed settings file" "$scratch/expected" "$scratch/actual" ||
  cat "$scratch/stderr" >&2
sort -z "$scratch/runs" >"$scratch/actual.runs"
same_list "one run for each file after quillix's 255" "$scratch/expected.runs" "$scratch/actual.runs"
[[ -z $(find new -type f) ]] || fail "a malformed settings file left files in the new tree"

# A wrong command line of the wrapper is the one thing that stops xargs.
./quillix-into.sh old new /x old/plain.txt 2>"$scratch/stderr"
status=$?
((status == 255)) || fail "the wrapper with a bad switch: status $status, not 255"
grep -q '^usage: quillix-into.sh FROM TO /N FILE' "$scratch/stderr" || fail "the wrapper with a bad switch gives no usage"

finish
