# quillix-dat filter on Windows (run under wine) against the Linux build:
# the same bytes out for the same bytes in, standard input and output
# binary (no CR added or taken, no ^Z taken for the end), from a file and
# from a pipe, into a file and into a pipe; and the same messages and
# statuses for the refusals. Needs wine ready to start programs (WINEPREFIX,
# and best a server kept by wineserver -p).
# Usage: bash dat_filter_windows_test.sh LINUX_QUILLIX_DAT WINDOWS_QUILLIX_DAT_EXE
LINUX_DAT=$(realpath "$1")
WINDOWS_DAT=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
wine_run=$(realpath "$(dirname "$0")/../../cmake/wine-run.sh")
examples=$(realpath "$(dirname "$0")/../../examples")

expect() {
  [[ "$2" == "$3" ]] || fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}

cd "$scratch" || exit 1
# Shows CR, expands 'e', deletes NUL, changes ^Z and a byte of the upper
# half: every kind of entry, on the bytes a text mode would translate.
printf '=|\n\r|<CR>|\ne|eeeeeeeeeeeeeeeeeeee|\n\0||\n\032|^Z|\n\200|\303\207|\n' >quillix1.dat
# Every byte value, DOS text with ^Z in the middle and at the end, and more
# than a pipe holds of fixed pseudo-random bytes.
{
  perl -e 'print map { chr } 0 .. 255'
  printf 'line\r\nlone LF\nlone CR\r^Z\032 and on\r\n\032'
  perl -e 'srand(30); print map { chr(int(rand(256))) } 1 .. 300000'
} >in.bin
"$LINUX_DAT" filter /1 <in.bin >want.bin || fail "the Linux filter failed"

for feed in "file to file" "pipe to file" "file to pipe"; do
  rm -f got.bin
  case $feed in
    "file to file") sh "$wine_run" "$WINDOWS_DAT" filter /1 <in.bin >got.bin ;;
    "pipe to file") cat in.bin | sh "$wine_run" "$WINDOWS_DAT" filter /1 >got.bin ;;
    "file to pipe")
      # wine-run.sh holds the output in a file: plain wine, started again
      # where it failed to start at all.
      for attempt in 1 2 3; do
        wine "$WINDOWS_DAT" filter /1 <in.bin 2>err.txt | cat >got.bin
        [[ -s got.bin || -s err.txt ]] && break
      done
      ;;
  esac
  same_bytes "filter, $feed" want.bin got.bin
done

# The way back, through a table that can be undone, on what the forward
# filter wrote: the same bytes as the Linux build's.
cp "$examples/cp437-dos-to-utf8.dat" undo.dat
"$LINUX_DAT" filter --table undo.dat <in.bin >forward.bin || fail "the Linux forward filter failed"
"$LINUX_DAT" filter --undo --table undo.dat <forward.bin >undo-want.bin 2>/dev/null || fail "the Linux undo failed"
rm -f got.bin
sh "$wine_run" "$WINDOWS_DAT" filter --undo --table undo.dat <forward.bin >got.bin 2>/dev/null
same_bytes "filter --undo" undo-want.bin got.bin
printf 'caf\303\251 \342\202\254\n' >euro.txt
cp "$examples/tab-to-spaces.dat" examples-tab.dat

# The refusals: the same text (CR LF made LF) and status on both hosts.
for words in "--table missing.dat" "/7" "/1 in.bin" "--table -" "/1 --bogus" "--undo --table undo.dat" \
  "--undo --table examples-tab.dat" "--undo --substitute 3 --table undo.dat"; do
  # shellcheck disable=SC2086
  linux_err=$("$LINUX_DAT" filter $words <euro.txt 2>&1 >/dev/null)
  linux_status=$?
  # shellcheck disable=SC2086
  windows_err=$(sh "$wine_run" "$WINDOWS_DAT" filter $words <euro.txt 2>&1 >/dev/null | sed 's/\r$//')
  windows_status=${PIPESTATUS[0]}
  expect "filter $words: status" "$linux_status" "$windows_status"
  expect "filter $words: message" "$linux_err" "$windows_err"
done
finish
