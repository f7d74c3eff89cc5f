# quillix-dat make as a user runs it: for pairs of character sets, the file
# it writes makes quillix convert real text exactly as iconv does; and its
# failures give their exit statuses, their messages and no file.
# Usage: bash dat_make_test.sh QUILLIX_DAT QUILLIX
DAT=$(realpath "$1")
QUILLIX=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
real_text_note

# IBM037 (EBCDIC) moves LF, CR stays, and puts '|' (7C) into replacements.
pairs=(
  "CP437 UTF-8" "CP866 UTF-8" "KOI8-R UTF-8" "CP1252 UTF-8" "ISO-8859-1 UTF-8" "ISO-8859-5 UTF-8"
  "CP866 KOI8-R" "KOI8-R CP866" "CP866 ISO-8859-5" "ISO-8859-5 KOI8-R" "CP1252 ISO-8859-1"
  "ISO-8859-1 CP437" "IBM037 ISO-8859-1" "ISO-8859-1 IBM037"
)
for pair in "${pairs[@]}"; do
  read -r from to <<<"$pair"
  settings="$scratch/$from-$to.dat"
  if ! "$DAT" make "$from" "$to" "$settings" >"$scratch/mkdat.out" 2>"$scratch/mkdat.err"; then
    fail "$from to $to: quillix-dat make failed: $(cat "$scratch/mkdat.err")"
    continue
  fi
  converts_like_iconv "generated $from-$to" "$settings" "$from" "$to"
  findings=$("$DAT" check "$settings" 2>&1) || fail "$from to $to: check finds: $findings"
done

# LF itself changes from ISO-8859-1 to IBM037: the entry is an empty line and
# a line that begins with the delimiter, which cannot be '|' here.
grep -q "delimiter '|'" "$scratch/mkdat.out" && fail "ISO-8859-1 to IBM037: $(cat "$scratch/mkdat.out")"
printf 'a\nb\n' >"$scratch/lf.in"
quillix_with "$scratch/ISO-8859-1-IBM037.dat" "$scratch/lf.in" "$scratch/lf.out" &&
  same_bytes "LF recoded" <(printf '\201\045\202\045') "$scratch/lf.out"

# expect WHAT STATUS STDERR_PATTERN ARGUMENTS...: runs quillix-dat make in a
# fresh directory and checks its status, its standard error, and that it
# left nothing there unless it succeeded.
expect() {
  local what=$1 status=$2 pattern=$3
  shift 3
  local dir="$scratch/expect"
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && "$DAT" make "$@" >"$scratch/out" 2>"$scratch/err")
  local actual=$?
  ((actual == status)) || fail "$what: status $actual, not $status: $(cat "$scratch/err")"
  grep -qF -- "$pattern" "$scratch/err" || fail "$what: no '$pattern' in: $(cat "$scratch/err")"
  if ((status != 0)) && [[ -n $(ls -A "$dir") ]]; then fail "$what: left $(ls -A "$dir")"; fi
}
expect "bytes without an equivalent are reported" 0 "byte 0xFC of CP866 has no equivalent in KOI8-R: left unchanged" \
  CP866 KOI8-R k.dat
expect "undefined bytes are reported" 0 "byte 0x81 is not a character of CP1252: left unchanged" CP1252 UTF-8 w.dat
expect "a multi-byte source set" 0 "byte 0xC3 only begins a multi-byte sequence of UTF-8" UTF-8 CP437 m.dat
expect "strict" 1 "8 bytes have no equivalent; with --strict nothing is written" --strict CP866 KOI8-R k.dat
expect "a zero byte in a replacement" 4 "byte 0x41 becomes 2 bytes in UTF-16LE, with a zero byte among them" \
  ISO-8859-1 UTF-16LE u.dat
expect "an unknown set" 3 "cannot convert from CP437 to NO-SUCH-SET" CP437 NO-SUCH-SET x.dat
expect "too few names" 64 "expected FROM TO FILE, got 2 names" CP437 UTF-8
expect "an unknown option" 64 "unknown option --fast" --fast CP437 UTF-8 x.dat
expect "an output in a missing directory" 5 "cannot write no/such/x.dat" CP437 UTF-8 no/such/x.dat
expect "a full disk" 5 "cannot write /dev/full" CP437 UTF-8 /dev/full
"$DAT" make --help | grep -q "Usage: quillix-dat make \[--strict\] FROM TO FILE" || fail "make --help"

# The bytes left unchanged are indeed left: 0xFC (the numero sign) stays.
printf '\374\200' >"$scratch/numero.in"
quillix_with "$scratch/CP866-KOI8-R.dat" "$scratch/numero.in" "$scratch/numero.out" &&
  same_bytes "an unconvertible byte stays" <(printf '\374\341') "$scratch/numero.out"

finish
