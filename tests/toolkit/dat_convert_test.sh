# quillix-dat convert run as a user runs it, on a tree whose names hold
# blanks, a line end, bytes that are not UTF-8 and a leading dash, with
# hidden, empty, unreadable and binary files and a symbolic link: every
# output equal to what quillix makes of the same file, the report's lines
# (a name that holds control bytes quoted), the statuses, in place and into
# a new tree, and the runs cut short.
# Usage: bash dat_convert_test.sh QUILLIX_DAT QUILLIX [PYTHON3]
DAT=$(realpath "$1")
QUILLIX=$(realpath "$2")
PYTHON=${3:-}
source "$(dirname "$0")/lib.sh"

# Run as root, the test cannot make a file unreadable by its mode alone:
# convert then runs without the capabilities that override file modes.
drop=()
if ((EUID == 0)); then
  drop=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search)
  printf 'x' >"$scratch/probe"
  chmod 000 "$scratch/probe"
  if ! command -v setpriv >/dev/null || "${drop[@]}" cat "$scratch/probe" >/dev/null 2>&1; then
    drop=()
    unreadable=no
  fi
fi
unreadable=${unreadable:-yes}

convert() { "${drop[@]}" "$DAT" convert "$@"; }

# expect WHAT EXPECTED ACTUAL: the two texts are the same.
expect() {
  [[ "$2" == "$3" ]] || fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}

# no_temporaries WHAT DIR: nothing written aside is left under DIR.
no_temporaries() {
  local left
  left=$(find "$2" -name '.quillix-*' | head -3)
  [[ -z $left ]] || fail "$1: temporary files left: $left"
}

work="$scratch/work"
mkdir -p "$work/old/sub/deeper"
cd "$work" || exit 1
printf '=|\n\r||\n' >quillix1.dat
newline=$'new\nline.txt'
latin=$'latin\xe9.txt'
printf 'one\r\ntwo\r\n' >"old/with blank.txt"
printf 'a line\r\nend\r\n' >"old/$newline"
printf 'caf\xe9\r\n' >"old/$latin"
printf 'dash\r\n' >old/-dash.txt
printf 'hidden\r\n' >old/.hidden
chmod 600 old/.hidden
: >old/empty
printf 'no CR\n' >old/sub/plain
printf 'read only\r\n' >old/sub/deeper/x.txt
chmod 444 old/sub/deeper/x.txt
printf 'bin\0ary\r\n' >old/bin
ln -s plain old/sub/link
printf 'secret\r\n' >old/secret
chmod 000 old/secret
files=(-dash.txt .hidden bin empty "$latin" "$newline" sub/deeper/x.txt sub/plain "with blank.txt")

# --- into a new tree

convert /1 --into new old >out1 2>err1
status=$?
expected_err="old/secret: error: permission denied
old/sub/link: skipped: symbolic link"
[[ $unreadable == yes ]] || expected_err="old/sub/link: skipped: symbolic link"
if [[ $unreadable == yes ]]; then
  expect "the status with a failed file" 1 "$status"
  expect "the summary" "11 files: 7 converted, 2 unchanged, 1 skipped, 1 failed" "$(cat out1)"
else
  expect "the status" 0 "$status"
fi
expect "the report's lines" "$expected_err" "$(cat err1)"
for file in "${files[@]}"; do
  cp "old/$file" in.tmp
  "$QUILLIX" in.tmp ref.tmp /1 >/dev/null || fail "quillix on $file"
  same_bytes "into: $file" ref.tmp "new/$file"
done
[[ -e new/secret || -e new/sub/link ]] && fail "an output for the unreadable file or the link"
expect "a 0600 input's output" 600 "$(stat -c %a new/.hidden)"
expect "a 0444 input's output" 644 "$(stat -c %a new/sub/deeper/x.txt)"
no_temporaries "into" new

# The same tree and the same report, one file at a time or eight at once;
# a path named like an option after --.
for jobs in 1 8; do
  convert /1 --into "new$jobs" --jobs "$jobs" -- old >"out-jobs$jobs" 2>"err-jobs$jobs"
done
diff -r new1 new8 >/dev/null || fail "--jobs 1 and --jobs 8 give different trees"
diff -r new new8 >/dev/null || fail "--jobs 8 and the default give different trees"
cmp -s out-jobs1 out-jobs8 && cmp -s err-jobs1 err-jobs8 || fail "--jobs 1 and --jobs 8 report differently"
(cd old && convert --table ../quillix1.dat --into ../dashed -- -dash.txt >/dev/null 2>&1)
same_bytes "a name with a leading dash" new/-dash.txt dashed/-dash.txt

# Run again over its own outputs: each is replaced, and keeps its mode.
chmod 640 new/sub/plain
convert /1 --into new old >/dev/null 2>&1
expect "a replaced output's mode" 640 "$(stat -c %a new/sub/plain)"
# An output with another hard link, or that is not a regular file, fails
# and is left as it is.
ln new/-dash.txt linked
printf 'kept' >new/.hidden.keep
rm new/.hidden && mkfifo new/.hidden
convert /1 --into new old >out 2>err
grep -qxF "old/-dash.txt: error: cannot write new/-dash.txt: it has other hard links" err ||
  fail "an output with another hard link: $(cat err)"
grep -qxF "old/.hidden: error: cannot write new/.hidden: not a regular file" err ||
  fail "an output that is a FIFO: $(cat err)"
[[ -p new/.hidden ]] || fail "the FIFO was replaced"
rm -f new/.hidden linked
# An output that is a symbolic link: a new file would replace the link and
# leave its file as it was.
rm new/empty && ln -s ../elsewhere new/empty
convert /1 --into new old >out 2>err
grep -qxF "old/empty: error: cannot write new/empty: it is a symbolic link" err ||
  fail "an output that is a symbolic link: $(cat err)"
[[ -L new/empty ]] || fail "the link among the outputs was replaced"
rm -f new/empty

# --- what is refused before anything is written

printf 'no delimiter here\n' >bad.dat
convert --table bad.dat --into refused old >out 2>err
expect "a refused table's status" 2 "$?"
[[ $(cat err) == bad.dat*": error: "* ]] || fail "a refused table's message: $(cat err)"
[[ -e refused ]] && fail "a refused table made the output directory"
convert /7 --into refused old >out 2>err
expect "a missing table's status" 3 "$?"
convert /1 --into old/new old >out 2>err
expect "an output directory inside the tree" 64 "$?"
expect "its message" "quillix-dat: old/new is inside old: its outputs would be among the inputs" "$(cat err)"
[[ -e old/new ]] && fail "an output directory inside the tree was made"
(cd old && convert --table ../quillix1.dat --into . empty >../out 2>../err)
expect "an output that is its input" 64 "$?"
for line in "--into x" "--in-place --into x old" "--into x -0 old" "--into x --jobs 0 old" "--into x --bogus old"; do
  # shellcheck disable=SC2086
  convert /1 $line >out 2>err
  expect "convert $line" 64 "$?"
done

# --- lists of files

printf 'old/with blank.txt\0old/sub\0old/%s\0' "$newline" | convert /1 --into listed --files-from - -0 >out 2>err
expect "a list with a directory" 1 "$?"
expect "a listed directory" "old/sub: error: is a directory" "$(cat err)"
same_bytes "a listed file" "new/with blank.txt" "listed/old/with blank.txt"
same_bytes "a listed name with a line end" "new/$newline" "listed/old/$newline"
# Names that would forge a line or drive a terminal come out quoted as the
# shell reads them back: a line each, no control byte.
odd=$'gone\nold/x: error: forged\r\e]0;owned\a\e[2J'
printf '%s\0' "$odd" "gone/$latin" | convert /1 --into listed3 --files-from - -0 >out 2>err
expect "missing names with control bytes" 1 "$?"
expect "their lines" 2 "$(wc -l <err)"
grep -q $'[\x01-\x09\x0b-\x1f\x7f]' err && fail "a control byte on standard error: $(cat -v err)"
back=()
while IFS= read -r line; do
  [[ $line == *": error: no such file" ]] || fail "a quoted name's line: $(printf '%q' "$line")"
  eval "back+=(${line%: error: no such file})"
done <err
expect "the names as the shell reads them" "$(printf '%q ' "$odd" "gone/$latin")" "$(printf '%q ' "${back[@]}")"
: >../x
printf '%s\n' "$PWD/old/empty" ../x | convert /1 --into listed2 --files-from - >out 2>err
expect "names with no place under the directory" \
  "$PWD/old/empty: error: an absolute name has no place under listed2
../x: error: a name with .. has no place under listed2" "$(cat err)"

# A list that cannot be read fails the run before any file is converted,
# and the closing line (or the JSON totals) still comes, the list counted as
# the one failed file.
mkdir a-dir
printf 'old/empty\n' >locked.list
chmod 000 locked.list
lists=("missing.list: no such file" "a-dir: is a directory")
[[ $unreadable == yes ]] && lists+=("locked.list: permission denied")
for list in "${lists[@]}"; do
  name=${list%%: *}
  for form in text json; do
    flag=() summary="1 file: 0 converted, 0 unchanged, 0 skipped, 1 failed"
    [[ $form == json ]] && flag=(--json) summary='{"total":1,"converted":0,"unchanged":0,"skipped":0,"failed":1}'
    convert /1 --into unlisted "${flag[@]}" --files-from "$name" old/empty >out 2>err
    expect "an unreadable list, $name, $form" 1 "$?"
    expect "an unreadable list's message, $name, $form" "quillix-dat: cannot open $list" "$(cat err)"
    expect "an unreadable list's closing line, $name, $form" "$summary" "$(cat out)"
    [[ -e unlisted ]] && fail "an unreadable list, $name, $form: a file was converted"
  done
done

# --- in place

rm -rf inplace && cp -a old inplace
chmod 640 "inplace/with blank.txt"
# A mode that the umask would take bits of is kept whole.
chmod 666 inplace/.hidden
touch -d '2001-02-03 04:05:06' inplace/sub/plain inplace/empty
before=$(stat -c '%i %Y' inplace/sub/plain inplace/empty)
ln inplace/bin bin.link
convert /1 --in-place inplace >out 2>err
after=$(stat -c '%i %Y' inplace/sub/plain inplace/empty)
expect "unchanged files keep their inode and times" "$before" "$after"
expect "a replaced file's mode" 640 "$(stat -c %a "inplace/with blank.txt")"
expect "a replaced file's mode past the umask" 666 "$(stat -c %a inplace/.hidden)"
same_bytes "in place" "new/with blank.txt" "inplace/with blank.txt"
if [[ $unreadable == yes ]]; then
  # The open for writing is the check: the directory alone does not let a
  # read-only file be replaced.
  grep -qxF "inplace/sub/deeper/x.txt: error: cannot replace it: permission denied" err ||
    fail "a read-only file: $(cat err)"
  cmp -s old/sub/deeper/x.txt inplace/sub/deeper/x.txt || fail "a read-only file was replaced"
fi
grep -qxF "inplace/bin: error: cannot replace it: it has other hard links" err ||
  fail "a file with another hard link: $(cat err)"
cmp -s old/bin inplace/bin || fail "a file with another hard link was changed"
[[ -L inplace/sub/link ]] || fail "the link is gone"
no_temporaries "in place" inplace
# A path that is itself a link is followed: its file is replaced, the link
# stays a link.
printf 'target\r\n' >target && ln -s target link-to-target
convert /1 --in-place link-to-target >/dev/null 2>&1
[[ -L link-to-target ]] || fail "an operand that is a link was replaced by a file"
expect "a link operand's target" "target" "$(cat target)"

# --- times, binary files

convert /1 --into timed --keep-times --skip-binary old >out 2>err
expect "the modification time kept" "$(stat -c %Y "old/$newline")" "$(stat -c %Y "timed/$newline")"
grep -qxF "old/bin: skipped: looks binary: NUL at offset 3" err || fail "a binary file: $(cat err)"
[[ -e timed/bin ]] && fail "a binary file skipped still has an output"

# --- JSON, read by a parser

if [[ -n $PYTHON ]]; then
  convert /1 --into json --json --jobs 4 old >json.out 2>json.err
  "$PYTHON" - json.out "$unreadable" <<'PY' || fail "the JSON lines do not hold the report"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
objects = [json.loads(line) for line in lines]
fields = ["file", "output", "result", "bytes_in", "bytes_out", "error"]
names = [o["file"] for o in objects[:-1]]
expected = ["old/-dash.txt", "old/.hidden", "old/bin", "old/empty", "old/latin\ufffd.txt", "old/new\nline.txt",
            "old/secret", "old/sub/deeper/x.txt", "old/sub/link", "old/sub/plain", "old/with blank.txt"]
problems = []
if names != expected:
    problems.append("the files, in order: %r" % names)
problems += ["%r has the fields %r" % (o["file"], list(o)) for o in objects[:-1] if list(o) != fields]
by_name = {o["file"]: o for o in objects[:-1]}
if by_name.get("old/with blank.txt") != {"file": "old/with blank.txt", "output": "json/with blank.txt",
                                         "result": "converted", "bytes_in": 10, "bytes_out": 8, "error": None}:
    problems.append("a converted file: %r" % by_name.get("old/with blank.txt"))
if by_name.get("old/sub/link", {}).get("output", "") is not None or by_name["old/sub/link"]["result"] != "skipped":
    problems.append("the link: %r" % by_name.get("old/sub/link"))
for name in ["old/empty", "old/sub/plain"]:
    if by_name.get(name, {}).get("result") != "unchanged":
        problems.append("an unchanged file: %r" % by_name.get(name))
failed = 1 if sys.argv[2] == "yes" else 0
total = {"total": 11, "converted": 8 - failed, "unchanged": 2, "skipped": 1, "failed": failed}
if objects[-1] != total:
    problems.append("the totals: %r" % objects[-1])
print("\n".join(problems))
ok = not problems
sys.exit(0 if ok else 1)
PY
fi

# --- runs cut short

# 3,000 files that all convert to the same bytes, and a sparse file of
# 16 GiB that keeps a run busy past the signal (holes read from the page
# cache go by at several GB/s): the table deletes NUL bytes (and CR).
mkdir -p many/a many/b many/c many/z
printf '=|\n\0||\n\r||\n' >quillix2.dat
printf 'abcdefghijklmn\r\n%.0s' $(seq 1024) >one
for d in a b c; do
  for i in $(seq 1000); do printf '%s\0' "many/$d/$i"; done
done | xargs -0 -n 500 sh -c 'for f; do cat one >"$f"; done' sh
truncate -s 16G many/z/sparse
"$QUILLIX" one one.ref /2 >/dev/null

# An interrupt mid-run: no temporary file left, every output whole.
for signal in INT TERM HUP; do
  rm -rf cut
  timeout -s "$signal" 0.5 "${drop[@]}" "$DAT" convert /2 --into cut --jobs 3 many >/dev/null 2>&1
  status=$?
  expect "interrupted by SIG$signal" 124 "$status"
  no_temporaries "SIG$signal" cut
  [[ -e cut/z/sparse ]] && fail "SIG$signal: the file in progress has an output"
  sums=$(find cut -type f -exec md5sum {} + | awk '{print $1}' | sort -u)
  [[ -z $sums || $sums == "$(md5sum <one.ref | awk '{print $1}')" ]] || fail "SIG$signal left an incomplete output"
done
rm many/z/sparse

# The progress line, asked for where standard error is no terminal: drawn
# over itself, and erased at the end; none unless asked for.
convert /2 --into progress --jobs 1 --progress=always many >out 2>err
[[ $(head -c 10 err) == $'\rconvert: ' ]] || fail "the progress line: $(cat -v err | head -c 200)"
[[ $(tail -c 4 err) == $'\r\e[K' ]] || fail "the progress line is not erased: $(cat -v err | tail -c 200)"
convert /2 --into progress --jobs 1 many >out 2>err
[[ -s err ]] && fail "a progress line without a terminal: $(cat -v err | head -c 200)"

# A closed pipe ends the run by SIGPIPE, as it ends a filter.
rm -rf piped
convert /1 --into piped --json many | head -c 100 >/dev/null
expect "a closed pipe" 141 "${PIPESTATUS[0]}"
no_temporaries "SIGPIPE" piped

# A report that cannot be written.
if [[ -w /dev/full ]]; then
  convert /1 --into full --json many >/dev/full 2>err
  expect "a full disk" 74 "$?"
  grep -q "^quillix-dat: cannot write standard output" err || fail "a full disk's message: $(cat err)"
fi

finish
