# quillix-dat convert on Windows (run under wine) against the Linux build: a
# small tree converted into a new tree and in place by both, every output
# the same bytes, the same report lines, summaries and statuses; and the
# manual's FOR /R recipe for quillix.exe run by wine's cmd. Needs wine ready
# to start programs (WINEPREFIX, and best a server kept by wineserver -p).
# Usage: bash dat_convert_windows_test.sh LINUX_QUILLIX_DAT WINDOWS_QUILLIX_DAT_EXE WINDOWS_QUILLIX_EXE
LINUX_DAT=$(realpath "$1")
WINDOWS_DAT=$(realpath "$2")
WINDOWS_QUILLIX=$(realpath "$3")
source "$(dirname "$0")/lib.sh"
wine_run=$(realpath "$(dirname "$0")/../../cmake/wine-run.sh")
examples=$(realpath "$(dirname "$0")/../../examples")

expect() {
  [[ "$2" == "$3" ]] || fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}

# The tree: DOS text, blanks and a non-ASCII letter in names, hidden and
# empty files, a file the table leaves as it is, a file bigger than one
# block (the data path of big files), nested and empty directories.
tree="$scratch/tree"
mkdir -p "$tree/sub/deeper" "$tree/empty dir" "$tree/Ünïcode"
printf 'Dear Sir,\r\nthank you.\r\n' >"$tree/letter.txt"
printf 'hidden\r\n' >"$tree/.hidden"
: >"$tree/empty.txt"
printf 'already unix\n' >"$tree/sub/unix.txt"
printf 'a blank\r\n' >"$tree/sub/with blank.txt"
printf 'é\r\n' >"$tree/Ünïcode/ça.txt"
perl -e 'print map { "line $_ of a big file\r\n" } 1 .. 200000' >"$tree/sub/deeper/big.txt"
cp "$examples/quillix1.dat" "$scratch/"

# run HOST DIR ARGS...: quillix-dat convert on HOST (linux or windows) in the
# working directory DIR; its streams in DIR/out and DIR/err (CR LF line
# ends made LF), its status in DIR/status.
run() {
  local host=$1 dir=$2
  shift 2
  if [[ $host == linux ]]; then
    (cd "$dir" && "$LINUX_DAT" convert "$@" >out 2>err)
  else
    # wine gives the program the names of a UTF-8 locale's.
    (cd "$dir" && LC_ALL=C.UTF-8 sh "$wine_run" "$WINDOWS_DAT" convert "$@" >out.crlf 2>err.crlf)
  fi
  echo $? >"$dir/status"
  if [[ $host == windows ]]; then
    sed 's/\r$//' "$dir/out.crlf" >"$dir/out" && sed 's/\r$//' "$dir/err.crlf" >"$dir/err"
    rm -f "$dir/out.crlf" "$dir/err.crlf"
  fi
}

# same_run WHAT: the two hosts' runs in $scratch/linux and $scratch/windows
# gave the same status, report and files.
same_run() {
  expect "$1: status" "$(cat "$scratch/linux/status")" "$(cat "$scratch/windows/status")"
  same_bytes "$1: standard output" "$scratch/linux/out" "$scratch/windows/out"
  same_bytes "$1: standard error" "$scratch/linux/err" "$scratch/windows/err"
  local listing
  listing=$(diff <(cd "$scratch/linux" && find . -path ./out -prune -o -path ./err -prune -o -path ./status -prune -o -print | sort) \
    <(cd "$scratch/windows" && find . -path ./out -prune -o -path ./err -prune -o -path ./status -prune -o -print | sort))
  [[ -z $listing ]] || fail "$1: the hosts wrote different names: $listing"
  while IFS= read -r -d '' file; do
    same_bytes "$1: $file" "$scratch/linux/$file" "$scratch/windows/$file"
  done < <(cd "$scratch/linux" && find . -type f ! -name out ! -name err ! -name status -print0)
  left=$(find "$scratch/windows" -name '.quillix-*' | head -3)
  [[ -z $left ]] || fail "$1: temporary files left on Windows: $left"
}

# fresh: a working directory of each host's with the table and the tree.
fresh() {
  for host in linux windows; do
    rm -rf "${scratch:?}/$host" && mkdir "$scratch/$host"
    cp "$scratch/quillix1.dat" "$scratch/$host/"
    cp -R "$tree" "$scratch/$host/old"
  done
}

# Into a new tree, by several threads and by one; then once more over the
# outputs of the first run, which are replaced.
for jobs in 4 1; do
  fresh
  for host in linux windows; do run $host "$scratch/$host" /1 --jobs $jobs --into new old; done
  same_run "--into, --jobs $jobs"
  expect "--into, --jobs $jobs: summary" "7 files: 5 converted, 2 unchanged, 0 skipped, 0 failed" \
    "$(cat "$scratch/windows/out")"
  expect "--into, --jobs $jobs: status" 0 "$(cat "$scratch/windows/status")"
done
for host in linux windows; do run $host "$scratch/$host" /1 --into new old; done
same_run "--into over the outputs of a run before"

# In place: every changed file replaced, an unchanged one left alone (its
# inode and time), the empty directory kept.
fresh
touch -d '2001-02-03 04:05:06' "$scratch/windows/old/sub/unix.txt"
inode=$(stat -c %i "$scratch/windows/old/sub/unix.txt")
for host in linux windows; do run $host "$scratch/$host" /1 --in-place old; done
touch -d '2001-02-03 04:05:06' "$scratch/linux/old/sub/unix.txt"
same_run "--in-place"
expect "--in-place: summary" "7 files: 5 converted, 2 unchanged, 0 skipped, 0 failed" "$(cat "$scratch/windows/out")"
expect "--in-place: the unchanged file's inode" "$inode" "$(stat -c %i "$scratch/windows/old/sub/unix.txt")"
expect "--in-place: the unchanged file's time" "2001-02-03 04:05:06" \
  "$(date -r "$scratch/windows/old/sub/unix.txt" '+%Y-%m-%d %H:%M:%S')"
[[ -d "$scratch/windows/old/empty dir" ]] || fail "--in-place: the empty directory is gone"

# Files named and listed, a missing one and a directory listed; JSON.
fresh
for host in linux windows; do
  printf 'old/letter.txt\nold/sub\nold/none.txt\n' >"$scratch/$host/list"
  run $host "$scratch/$host" /1 --json --into new old/sub/unix.txt --files-from list
  rm "$scratch/$host/list"
done
same_run "--files-from and --json"
expect "--files-from and --json: status" 1 "$(cat "$scratch/windows/status")"
expect "--files-from and --json: errors" "old/sub: error: is a directory
old/none.txt: error: no such file" "$(cat "$scratch/windows/err")"

# Refused before anything is written: an output tree inside the input's, a
# table that cannot be found, a malformed command line.
for arguments in "/1 --into old/new old" "/7 --into new old" "/1 old"; do
  fresh
  # shellcheck disable=SC2086
  for host in linux windows; do run $host "$scratch/$host" $arguments; done
  same_run "convert $arguments"
  [[ ! -e "$scratch/windows/new" && ! -e "$scratch/windows/old/new" ]] || fail "convert $arguments: wrote outputs"
done

# Interrupted (wine turns SIGINT into Ctrl-C): ended with
# STATUS_CONTROL_C_EXIT (0xC000013A, 58 as a status of 8 bits), no
# temporary file left, every output there whole.
fresh
mkdir "$scratch/windows/many"
perl -e 'print "a" x 199999, "\r\n"' >"$scratch/windows/many/f0"
for i in $(seq 1 299); do cp "$scratch/windows/many/f0" "$scratch/windows/many/f$i"; done
cp "$scratch/windows/many/f0" "$scratch/linux/f0"
(cd "$scratch/linux" && "$LINUX_DAT" convert /1 --into whole f0 >/dev/null)
(cd "$scratch/windows" && exec env LC_ALL=C.UTF-8 wine "$WINDOWS_DAT" convert /1 --jobs 2 --into new many >/dev/null 2>&1) &
sleep 0.3
kill -INT $!
wait $!
status=$?
((status == 58 || status == 0)) || fail "interrupted: status $status"
left=$(find "$scratch/windows" -name '.quillix-*' | head -3)
[[ -z $left ]] || fail "interrupted: temporary files left: $left"
for output in "$scratch/windows/new"/*; do
  [[ -e $output ]] || continue
  cmp -s "$output" "$scratch/linux/whole/f0" || fail "interrupted: $output is not whole"
done
echo "interrupted with status $status: $(find "$scratch/windows/new" -type f 2>/dev/null | wc -l) of 300 outputs in place"

# The manual's FOR /R recipes for quillix.exe, typed at the prompt and in a
# batch file: each .txt of the tree beside it as .utf8, a file a run, by
# wine's cmd. (wine cmd /c would get the quotes of the line escaped.)
# The lines are the manual's own.
manual="$(dirname "$0")/../../docs/QUILLIX.DOC"
typed=$(sed -n 's/^  \(FOR \/R old %F .*\)$/\1/p' "$manual")
batch=$(sed -n 's/^  \(FOR \/R old %%F .*\)$/\1/p' "$manual")
expect "the manual's FOR /R line" 'FOR /R old %F IN (*.txt) DO quillix "%F" "%~dpnF.utf8" /1' "$typed"
expect "the manual's FOR /R line for a batch file" 'FOR /R old %%F IN (*.txt) DO quillix "%%F" "%%~dpnF.utf8" /1' "$batch"
for form in typed batch; do
  fresh
  windows="$scratch/windows"
  cp "$WINDOWS_QUILLIX" "$windows/quillix.exe"
  if [[ $form == typed ]]; then
    (cd "$windows" && printf '%s\r\nexit\r\n' "$typed" | LC_ALL=C.UTF-8 wine cmd >recipe.out 2>&1)
  else
    printf '@ECHO OFF\r\n%s\r\n' "$batch" >"$windows/tree.bat"
    (cd "$windows" && LC_ALL=C.UTF-8 wine cmd /c tree.bat >recipe.out 2>&1)
  fi
  (cd "$scratch/linux" && "$LINUX_DAT" convert /1 --into conv old >/dev/null)
  while IFS= read -r -d '' file; do
    relative=${file#"$windows/"}
    if [[ -f "${file%.txt}.utf8" ]]; then
      same_bytes "FOR /R, $form: $relative" "$scratch/linux/conv/${relative#old/}" "${file%.txt}.utf8"
    else
      fail "FOR /R, $form: no output for $relative: $(tr -d '\r' <"$windows/recipe.out")"
    fi
  done < <(find "$windows/old" -name '*.txt' -print0)
  expect "FOR /R, $form: the outputs" 6 "$(find "$windows/old" -name '*.utf8' | wc -l)"
done

finish
