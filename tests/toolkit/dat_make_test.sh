# quillix-dat make as a user runs it: for pairs of character sets, the file
# it writes makes quillix convert real text exactly as iconv does; and its
# failures give their exit statuses, their messages and no file.
# The man page's examples of make run as written and succeed.
# Usage: bash dat_make_test.sh QUILLIX_DAT QUILLIX MAN_PAGE
DAT=$(realpath "$1")
QUILLIX=$(realpath "$2")
MAN_PAGE=$(realpath "$3")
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

# expect WHAT STATUS STDOUT STDERR ARGUMENTS...: runs quillix-dat make in a
# fresh directory and checks its status and both its streams exactly, and
# that it left nothing there unless it succeeded.
expect() {
  local what=$1 status=$2 out=$3 err=$4
  shift 4
  local dir="$scratch/expect"
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && "$DAT" make "$@" >"$scratch/out" 2>"$scratch/err")
  local actual=$?
  ((actual == status)) || fail "$what: status $actual, not $status: $(cat "$scratch/err")"
  same_bytes "$what: standard output" <(printf "%b" "$out") "$scratch/out" || cat "$scratch/out" >&2
  same_bytes "$what: standard error" <(printf "%b" "$err") "$scratch/err" || cat "$scratch/err" >&2
  if ((status != 0)) && [[ -n $(ls -A "$dir") ]]; then fail "$what: left $(ls -A "$dir")"; fi
}
p="quillix-dat: "
unchanged='; left unchanged\n'
expect "bytes without an equivalent, in one line" 0 "${p}wrote k.dat: 120 entries, delimiter '|'\n" \
  "${p}8 bytes of CP866 have no equivalent in KOI8-R (hex): F2-F7 FC FD$unchanged" CP866 KOI8-R k.dat
expect "bytes that are no characters, in one line" 0 "${p}wrote w.dat: 123 entries, delimiter '|'\n" \
  "${p}5 bytes are not characters of CP1252 (hex): 81 8D 8F 90 9D$unchanged" CP1252 UTF-8 w.dat
expect "both kinds, one line each" 0 "${p}wrote i.dat: 0 entries, delimiter '|'\n" \
  "${p}5 bytes are not characters of CP1252 (hex): 81 8D 8F 90 9D$unchanged${p}27 bytes of CP1252 have no \
equivalent in ISO-8859-1 (hex): 80 82-8C 8E 91-9C 9E 9F$unchanged" CP1252 ISO-8859-1 i.dat
# Sets that are not one byte per character, as FROM: multi-byte, UTF-16, a
# stateful set whose shift bytes stand for no character, an empty name.
single='; quillix recodes single bytes, so FROM must be a single-byte set\n'
# Where TO is a single-byte set, the way back is the table of TO to FROM,
# undone.
expect "a multi-byte source set" 6 "" "${p}UTF-8 has characters of more than one byte (0xC2 is none on its own)$single\
(the way back: quillix-dat make CP437 UTF-8 m.dat, then quillix-dat filter --undo --table m.dat)\n" \
  UTF-8 CP437 m.dat
expect "UTF-16 as FROM" 6 "" "${p}UTF-16LE has characters of more than one byte (0x00 is none on its own)$single" \
  UTF-16LE UTF-8 m.dat
expect "a stateful source set" 6 "" "${p}IBM930 has characters of more than one byte (0x0E is none on its own)$single" \
  IBM930 UTF-8 m.dat
usage='Usage: quillix-dat make [OPTIONS] FROM TO FILE (--help tells more)\n'
expect "an empty FROM" 64 "" "${p}FROM is empty: name a character set\n$usage" "" UTF-8 m.dat
expect "an empty TO" 64 "" "${p}TO is empty: name a character set\n$usage" CP437 "" m.dat
expect "strict" 1 "" "${p}8 bytes of CP866 have no equivalent in KOI8-R (hex): F2-F7 FC FD\n${p}8 bytes have \
no equivalent; with --strict nothing is written\n" --strict CP866 KOI8-R k.dat
expect "a zero byte in a replacement" 4 "" "${p}256 bytes have equivalents in UTF-16LE with a zero byte, which \
would cut the entry short (hex): 00-FF\n${p}the replacements hold every byte but LF, so none is free to be the \
delimiter\n${p}quillix cannot make this conversion; nothing is written\n" \
  ISO-8859-1 UTF-16LE u.dat
expect "an unknown set" 3 "" "${p}cannot convert from CP437 to NO-SUCH-SET: Invalid argument\n(iconv --list shows \
the names this host knows)\n" CP437 NO-SUCH-SET x.dat
expect "an iconv option after a name" 64 "" "${p}'KOI8-R//TRANSLIT': a set name holds no '/' (--translit \
transliterates)\n$usage" CP866 KOI8-R//TRANSLIT x.dat
expect "too few names" 64 "" "${p}expected FROM TO FILE, got 2 names\n$usage" CP437 UTF-8
expect "an unknown option" 64 "" "${p}unknown option --fast\n$usage" --fast CP437 UTF-8 x.dat
expect "an output in a missing directory" 5 "" "${p}cannot write no/such/x.dat: No such file or directory\n" \
  CP437 UTF-8 no/such/x.dat
expect "a full disk" 5 "" "${p}cannot write /dev/full: No space left on device\n" CP437 UTF-8 /dev/full
# --translit: the host's transliteration, the same whatever the user's
# locale, and as iconv gives it under C.UTF-8; what it can only make '?' of
# stays without an equivalent.
for locale in C C.UTF-8 POSIX; do
  LC_ALL=$locale "$DAT" make --translit CP866 KOI8-R "$scratch/translit-$locale.dat" >/dev/null 2>"$scratch/translit.err" ||
    fail "--translit under $locale: $(cat "$scratch/translit.err")"
  same_bytes "--translit under $locale" <(printf '%s\n' "${p}5 bytes of CP866 have no equivalent in KOI8-R (hex): F2-F5 \
FD; left unchanged") "$scratch/translit.err"
done
same_bytes "--translit under C and C.UTF-8" "$scratch/translit-C.dat" "$scratch/translit-C.UTF-8.dat"
same_bytes "--translit under C and POSIX" "$scratch/translit-C.dat" "$scratch/translit-POSIX.dat"
all_bytes | tr -d '\362-\365\375' >"$scratch/translit.in"
LC_ALL=C.UTF-8 iconv -f CP866 -t KOI8-R//TRANSLIT <"$scratch/translit.in" >"$scratch/translit.expected"
quillix_with "$scratch/translit-C.dat" "$scratch/translit.in" "$scratch/translit.out" &&
  same_bytes "--translit against iconv" "$scratch/translit.expected" "$scratch/translit.out"
printf '\374\366\367' >"$scratch/numero.in"
quillix_with "$scratch/translit-C.dat" "$scratch/numero.in" "$scratch/numero.out" &&
  same_bytes "--translit: numero sign, short U" <(printf 'No\365\325') "$scratch/numero.out"
LC_ALL=C "$DAT" make -t ISO-8859-1 KOI8-R "$scratch/latin.dat" >/dev/null 2>&1
printf 'caf\351' >"$scratch/cafe.in"
quillix_with "$scratch/latin.dat" "$scratch/cafe.in" "$scratch/cafe.out" &&
  same_bytes "--translit under LC_ALL=C: e acute" <(printf 'cafe') "$scratch/cafe.out"

# --controls keep: no entry for 00-1F and 7F, where EBCDIC moves every one
# of them; the other bytes as before.
expect "--controls keep" 0 "${p}wrote c.dat: 222 entries, delimiter '\"'\n" "" --controls keep IBM037 ISO-8859-1 c.dat
"$DAT" make --controls keep IBM037 ISO-8859-1 "$scratch/keep.dat" >/dev/null
printf "$(printf '\\%03o' $(seq 0 31) 127)" >"$scratch/controls.in"
quillix_with "$scratch/keep.dat" "$scratch/controls.in" "$scratch/controls.out" &&
  same_bytes "--controls keep: the controls stay" "$scratch/controls.in" "$scratch/controls.out"
all_bytes | tr -d '\000-\037\177' >"$scratch/others.in"
quillix_with "$scratch/keep.dat" "$scratch/others.in" "$scratch/others.out" &&
  same_bytes "--controls keep: the other bytes" <(iconv -f IBM037 -t ISO-8859-1 <"$scratch/others.in") \
    "$scratch/others.out"

# "-" is standard output: the file's bytes and nothing else there, no file
# named "-"; and a write that fails there is reported.
dir="$scratch/stdout" && mkdir "$dir"
(cd "$dir" && "$DAT" make ISO-8859-1 IBM037 - >"$scratch/stdout.dat" 2>"$scratch/stdout.err")
status=$?
((status == 0)) || fail "- as FILE: status $status: $(cat "$scratch/stdout.err")"
[[ -s $scratch/stdout.err ]] && fail "- as FILE: wrote to standard error: $(cat "$scratch/stdout.err")"
[[ -n $(ls -A "$dir") ]] && fail "- as FILE: left $(ls -A "$dir")"
same_bytes "- as FILE" "$scratch/ISO-8859-1-IBM037.dat" "$scratch/stdout.dat"
"$DAT" make CP437 UTF-8 - >/dev/full 2>"$scratch/full.err"
status=$?
((status == 5)) || fail "a full disk as standard output: status $status"
same_bytes "a full disk as standard output" <(printf '%s\n' "${p}cannot write standard output: No space left on device") \
  "$scratch/full.err"

# The examples of the man page, as a user copies them: each succeeds and
# writes a settings file that quillix takes.
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH "SEE ALSO"/p' "$MAN_PAGE" | sed -n 's/^quillix\\-dat make /make /p' |
  sed 's/\\-/-/g')
[[ $(wc -l <<<"$examples") -ge 3 ]] || fail "the man page shows $(wc -l <<<"$examples") examples of make"
while read -r example; do
  dir="$scratch/example" && rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && eval "\"\$DAT\" $example" >/dev/null 2>"$scratch/example.err") ||
    fail "the man page's example '$example' fails: $(cat "$scratch/example.err")"
  for settings in "$dir"/*.dat; do
    [[ -e $settings ]] || continue
    quillix_with "$settings" "$scratch/numero.in" "$scratch/example.out" || fail "'$example' wrote a bad file"
  done
done <<<"$examples"

"$DAT" make --help | grep -q "Usage: quillix-dat make \[OPTIONS\] FROM TO FILE" || fail "make --help"

# The bytes left unchanged are indeed left: 0xFC (the numero sign) stays.
printf '\374\200' >"$scratch/numero.in"
quillix_with "$scratch/CP866-KOI8-R.dat" "$scratch/numero.in" "$scratch/numero.out" &&
  same_bytes "an unconvertible byte stays" <(printf '\374\341') "$scratch/numero.out"

finish
