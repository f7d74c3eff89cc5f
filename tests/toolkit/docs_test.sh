# The documents say only what is there: every file of the tree that the
# README, QUILLIX.DOC and the man page name exists (installed paths such as
# /usr/share/doc/quillix/examples/X are taken as the tree's examples/X);
# every chapter and section they point to has its heading, and every
# heading of QUILLIX.DOC is in its contents; the ready settings files that
# the README and chapter 6 list are those of examples/; and every command
# block that the README marks with <!-- runnable -->, and every one of
# QUILLIX.DOC that follows a line ending in "right after the build:", runs
# as written, from the top of a copy of the tree right after the README's
# build (its own build/release holding the programs, no quillix on the
# PATH, a small tree "old" of DOS and UTF-8 text for the recipes that
# convert one, a Windows text report.txt, and a git checkout "project"
# with a DOS text notes.txt and a binary logo.png), with status 0 and
# nothing on standard error but the lines that name a skipped file; and no
# block changes the binary.
# Usage: bash docs_test.sh SOURCE_DIRECTORY QUILLIX QUILLIX_DAT
source_dir=$(realpath "$1")
QUILLIX=$(realpath "$2")
QUILLIX_DAT=$(realpath "$3")
source "$(dirname "$0")/lib.sh"

readme="$source_dir/README.md"
manual="$source_dir/docs/QUILLIX.DOC"
man_pages=("$source_dir"/man/*.1)

# flat FILE: the text on one line, blanks squeezed, groff's "\-" as "-", so
# that a reference broken over two lines is found whole.
flat() {
  sed 's/\\-/-/g' "$1" | tr -s '\n\t ' '   '
}

# --- Files named in the documents.

# named_paths FILE: every path below the tree's top directories that FILE
# names (in words, backquotes or links), one a line.
named_paths() {
  local top
  top=$(cd "$source_dir" && git ls-files 2>/dev/null | sed -n 's|/.*||p' | sort -u | paste -sd'|')
  [[ -n $top ]] || top='docs|examples|tests|man|cmake|fuzz|bench|packaging|\.ci'
  sed 's/\\-/-/g' "$1" | sed 's|/usr/share/doc/quillix/QUILLIX.DOC|docs/QUILLIX.DOC|g; s|/usr/share/doc/quillix/||g' |
    grep -oE "(^|[^A-Za-z0-9_./-])($top)/[A-Za-z0-9_./-]*" | sed -E 's/^[^A-Za-z0-9_.]//; s/[.]$//' | sort -u
}
checked_paths=0
for document in "$readme" "$manual" "${man_pages[@]}"; do
  while IFS= read -r path; do
    checked_paths=$((checked_paths + 1))
    [[ -e $source_dir/$path ]] || fail "$(basename "$document") names $path, which is not in the tree"
  done < <(named_paths "$document")
done
((checked_paths >= 20)) || fail "only $checked_paths paths were found in the documents"

# --- The ready settings files.

# Chapter 6's table: its first column, the lines that begin with two blanks
# and a name ending in .dat.
listed_in_manual=$(sed -n '/^6\. THE READY SETTINGS FILES$/,/^7\. /p' "$manual" | sed -n 's/^  \([a-z0-9-]*\.dat\) .*/\1/p' | sort)
# The README's list: the backquoted .dat names of the paragraph that says
# examples/ holds them.
listed_in_readme=$(sed -n '/^\[examples\/\](examples\/) holds ready settings files/,/^$/p' "$readme" | tr '\n' ' ' |
  grep -oE '`[a-z0-9-]+\.dat`' | tr -d '`' | sort)
shipped=$(cd "$source_dir/examples" && ls -- *.dat | sort)
[[ $listed_in_manual == "$shipped" ]] ||
  fail "QUILLIX.DOC chapter 6 lists [$(echo $listed_in_manual)], examples/ holds [$(echo $shipped)]"
[[ -n $listed_in_readme ]] || fail "the README lists no ready settings files"
for name in $listed_in_readme; do
  [[ -f $source_dir/examples/$name ]] || fail "the README lists examples/$name, which is not there"
done

# --- Chapters and sections.

# chapter_problems MANUAL: what is wrong with the chapters of MANUAL, one
# problem a line; nothing when all is well.
chapter_problems() {
  local manual=$1 number title heading underline
  # Every chapter of the contents has its heading, underlined with "=" to
  # its length, in the contents' order.
  local contents headings
  contents=$(sed -n '/^CONTENTS$/,/^[^ C]/p' "$manual" | sed -n 's/^ *\([0-9][0-9]*\)\. \(.*\)$/\1. \2/p')
  [[ -n $contents ]] || echo "QUILLIX.DOC has no contents"
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    number=${line%%.*}
    title=${line#*. }
    heading="$number. ${title^^}"
    underline=$(grep -A1 -xF -- "$heading" "$manual" | sed -n 2p)
    if ! grep -qxF -- "$heading" "$manual"; then
      echo "QUILLIX.DOC has no chapter \"$heading\", which its contents list"
    elif [[ $underline != "$(printf '%*s' ${#heading} '' | tr ' ' '=')" ]]; then
      echo "QUILLIX.DOC: the heading \"$heading\" is not underlined with ${#heading} \"=\""
    fi
  done <<<"$contents"
  headings=$(grep -xE '[0-9]+\. [A-Z0-9 ,:;()-]+' "$manual" | sed 's/\..*//' | paste -sd' ')
  [[ $headings == "$(sed 's/\..*//' <<<"$contents" | paste -sd' ')" ]] ||
    echo "QUILLIX.DOC: the chapters are $headings, the contents list $(sed 's/\..*//' <<<"$contents" | paste -sd' ')"
  [[ -z $(tail -c 1 "$manual") ]] || echo "QUILLIX.DOC does not end with a line end: it is cut off"
}

# has_section MANUAL N or N.M: the chapter or section has its heading.
has_section() {
  if [[ $2 == *.* ]]; then
    grep -qE "^${2//./\\.} [A-Z]" "$1"
  else
    grep -qE "^$2\. [A-Z]" "$1"
  fi
}

# reference_problems DOCUMENT MANUAL: every chapter and section of MANUAL
# that DOCUMENT points to ("chapter 12", "section 5", "see 5.9", "(5.7,
# 5.9)", "5.9 shows"), one problem a line for each that is missing.
reference_problems() {
  local document=$1 manual=$2 text number what
  text=$(flat "$document")
  while IFS= read -r number; do
    [[ -n $number ]] || continue
    [[ $number == *.* ]] && what="section $number" || what="chapter $number"
    has_section "$manual" "$number" || echo "$(basename "$document") points to $what of QUILLIX.DOC, which has no such heading"
  done < <(
    {
      grep -oiE '(chapter|section) [0-9]+(\.[0-9]+)?' <<<"$text" | grep -oE '[0-9.]+$'
      grep -oiE '(see|in) [0-9]+\.[0-9]+' <<<"$text" | grep -oE '[0-9.]+$'
      grep -oE '[0-9]+\.[0-9]+ (shows|tells)' <<<"$text" | grep -oE '^[0-9.]+'
      grep -oE '\([0-9]+\.[0-9]+(, [0-9]+\.[0-9]+)*\)' <<<"$text" | grep -oE '[0-9]+\.[0-9]+'
    } | sort -u
  )
}

problems=$(chapter_problems "$manual")
for document in "$readme" "$manual" "${man_pages[@]}"; do
  problems+=$'\n'$(reference_problems "$document" "$manual")
done
# The README's own sections: "(see Performance)".
while IFS= read -r name; do
  [[ -n $name ]] || continue
  grep -qx "## $name" "$readme" || problems+=$'\n'"README.md points to its section \"$name\", which it has not"
done < <(flat "$readme" | grep -oE '\(see [A-Z][a-z]+( [a-z]+)*\)' | sed 's/^(see //; s/)$//' | sort -u)
while IFS= read -r problem; do
  [[ -n $problem ]] && fail "$problem"
done <<<"$problems"

# The chapter check itself, on a copy of the manual whose last chapter has
# lost its heading, as a merge once left it: it must notice.
last=$(grep -xE '[0-9]+\. [A-Z0-9 ,:;()-]+' "$manual" | tail -1)
if [[ -n $last ]]; then
  grep -vxF -- "$last" "$manual" >"$scratch/dropped.DOC"
  found=$(chapter_problems "$scratch/dropped.DOC")
  grep -qF "no chapter \"$last\"" <<<"$found" || fail "the chapter check does not notice that \"$last\" is gone"
  printf '%s' "$(cat "$manual")" >"$scratch/cut.DOC"
  found=$(chapter_problems "$scratch/cut.DOC")
  grep -q "cut off" <<<"$found" || fail "the chapter check does not notice a cut-off manual"
fi

# --- Runnable command blocks of the README and the manual.

# The README's block after each marker: its indented lines (or those of a
# fenced block), up to the first line that is neither indented nor blank.
blocks="$scratch/blocks"
mkdir "$blocks"
awk -v dir="$blocks" '
  /^<!-- runnable -->$/ { n++; want = 1; inside = 0; next }
  want && /^```/ { if (inside) { want = 0; inside = 0 } else inside = 2; next }
  want && inside == 2 { print > (dir "/README-" n); next }
  want && /^    / { inside = 1; print substr($0, 5) > (dir "/README-" n); next }
  want && /^$/ { next }
  want { want = 0; inside = 0 }
' "$readme"
marked=$(grep -c '^<!-- runnable -->$' "$readme")
# The manual's: the lines indented by two blanks right after a line that
# ends in "right after the build:", up to the first line that is not.
awk -v dir="$blocks" '
  /right after the build:$/ { n++; want = 1; next }
  want && /^  / { print substr($0, 3) > (dir "/QUILLIX.DOC-" n); next }
  { want = 0 }
' "$manual"
marked=$((marked + $(grep -c 'right after the build:$' "$manual")))

# A tracked binary, as git checkouts have them: a PNG's signature and
# header, its NUL bytes and CR LF among them.
binary="$scratch/logo.png"
printf '\211PNG\r\n\032\n\0\0\0\rIHDR\0\0\0\020\0\0\0\020\010\002\0\0\0\220\221h6' >"$binary"
ran=0
for block in "$blocks"/*; do
  [[ -s $block ]] || continue
  ran=$((ran + 1))
  name="${block##*/}"
  name="the ${name%-*}'s runnable block ${name##*-}"
  # A copy of the tree as a user has it after the README's first command.
  tree="$scratch/tree$ran"
  mkdir -p "$tree/build/release" "$tree/old/sub" "$tree/project"
  cp -R "$source_dir/examples" "$tree/"
  ln -s "$QUILLIX" "$tree/build/release/quillix"
  ln -s "$QUILLIX_DAT" "$tree/build/release/quillix-dat"
  printf 'one\r\ntwo\r\n' >"$tree/old/a.txt"
  printf 'three\r\n' >"$tree/old/sub/b.txt"
  printf '\303\274ber\n' >"$tree/old/sub/utf8.txt"
  printf 'Prices in \200, 20\222s\r\n' >"$tree/report.txt"
  printf 'Notes from the DOS machine: caf\202 \315\315\315\r\n\032' >"$tree/project/notes.txt"
  cp "$binary" "$tree/project/logo.png"
  git -C "$tree/project" -c init.defaultBranch=main init -q &&
    git -C "$tree/project" add . &&
    git -C "$tree/project" -c user.name=quillix -c user.email=quillix@localhost commit -q -m 'a checkout' ||
    fail "$name: the git checkout project could not be made"
  # No quillix on the PATH: the block must name the one it runs.
  (cd "$tree" && PATH=/usr/bin:/bin sh -e "$block" >"$scratch/out" 2>"$scratch/err")
  status=$?
  grep -vE '^.+: skipped: .+$' "$scratch/err" >"$scratch/err.other"
  if ((status != 0)) || [[ -s $scratch/err.other ]]; then
    fail "$name ($(head -1 "$block") ...): status $status: $(cat "$scratch/err")"
  fi
  while IFS= read -r -d '' copy; do
    cmp -s "$binary" "$copy" || fail "$name ($(head -1 "$block") ...) changed the binary ${copy#"$tree"/}"
  done < <(find "$tree" -name logo.png -print0)
done
((ran == marked)) || fail "$marked blocks of the README and the manual are marked runnable, $ran were found and run"
(($(find "$blocks" -name 'README-*' | wc -l) >= 1)) || fail "no block of the README is marked runnable"

echo "$checked_paths named paths, the chapters and sections, $ran runnable blocks checked"
finish
