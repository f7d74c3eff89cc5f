# The ready settings files of examples/ do what their preambles promise:
# each is run through quillix on real text and compared byte for byte with
# iconv, tr, sed or cat -v doing the same job.
# Usage: bash examples_test.sh QUILLIX EXAMPLES_DIRECTORY
QUILLIX=$(realpath "$1")
examples=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
real_text_note

# Code pages, against iconv.
converts_like_iconv cp437-to-utf8 "$examples/cp437-to-utf8.dat" CP437 UTF-8
converts_like_iconv cp866-to-utf8 "$examples/cp866-to-utf8.dat" CP866 UTF-8
converts_like_iconv cp866-to-koi8r "$examples/cp866-to-koi8r.dat" CP866 KOI8-R
converts_like_iconv cp1252-to-utf8 "$examples/cp1252-to-utf8.dat" CP1252 UTF-8

# The code pages with DOS line ends: as iconv converts the text once tr has
# deleted every CR and ^Z, on real text with CR LF line ends, a ^Z at its
# end, and every byte value.
for cp in 437 850 866 1252; do
  text="$scratch/cp$cp-dos.in"
  text_in "CP$cp" UTF-8 "$text.lf"
  { sed 's/$/\r/' "$text.lf"; printf '\032'; } >"$text"
  tr -d '\r\032' <"$text" | iconv -f "CP$cp" -t UTF-8 >"$scratch/cp$cp-dos.expected" ||
    fail "cp$cp-dos-to-utf8: iconv cannot convert the test text"
  quillix_with "$examples/cp$cp-dos-to-utf8.dat" "$text" "$scratch/cp$cp-dos.actual" &&
    same_bytes "cp$cp-dos-to-utf8 against tr -d and iconv" "$scratch/cp$cp-dos.expected" "$scratch/cp$cp-dos.actual"
  grep -q $'\r' "$scratch/cp$cp-dos.actual" && fail "cp$cp-dos-to-utf8 leaves a CR"
done

# A DOS text with CR LF line ends and stray CRs, and every byte value.
dos="$scratch/dos.txt"
{ real_text_utf8 | sed 's/$/\r/'; printf 'a\rb\r\r\n'; all_bytes; } >"$dos"
tr -d '\r' <"$dos" >"$scratch/dos.expected"
quillix_with "$examples/dos-to-unix.dat" "$dos" "$scratch/dos.actual" &&
  same_bytes "dos-to-unix against tr -d" "$scratch/dos.expected" "$scratch/dos.actual"

# The CP437 letter with CR LF line ends, as quillix1.dat of the README does it.
letter="$examples/letter.txt"
iconv -f CP437 -t UTF-8 <"$letter" | tr -d '\r' >"$scratch/letter.expected"
quillix_with "$examples/quillix1.dat" "$letter" "$scratch/letter.actual" &&
  same_bytes "quillix1.dat on letter.txt against iconv and tr" "$scratch/letter.expected" "$scratch/letter.actual"
grep -q $'\r' "$letter" || fail "letter.txt has no CR LF line ends to convert"

# Tabs, against sed.
tabs="$scratch/tabs.txt"
{ printf '\tx\t\ty\t\n\t'; real_text_utf8; all_bytes; } >"$tabs"
sed 's/\t/    /g' <"$tabs" >"$scratch/tabs.expected"
quillix_with "$examples/tab-to-spaces.dat" "$tabs" "$scratch/tabs.actual" &&
  same_bytes "tab-to-spaces against sed" "$scratch/tabs.expected" "$scratch/tabs.actual"

# Control bytes, against cat -v on every byte below 128; bytes from 128 on
# pass unchanged (cat -v would show them as M-...).
ascii="$scratch/ascii.txt"
{ all_bytes | tr -d '\200-\377'; real_text_utf8 | tr -d '\200-\377'; } >"$ascii"
cat -v <"$ascii" >"$scratch/ascii.expected"
quillix_with "$examples/control-to-caret.dat" "$ascii" "$scratch/ascii.actual" &&
  same_bytes "control-to-caret against cat -v" "$scratch/ascii.expected" "$scratch/ascii.actual"
high="$scratch/high.txt"
all_bytes | tr -d '\000-\177' >"$high"
quillix_with "$examples/control-to-caret.dat" "$high" "$scratch/high.actual" &&
  same_bytes "control-to-caret leaves bytes from 128 on" "$high" "$scratch/high.actual"

# Every example's preamble holds no '=' before its definition: the byte
# after the first '=' is '|'.
for settings in "$examples"/*.dat; do
  first=$(grep -ao '=.' "$settings" | head -1)
  [[ $first == "=|" ]] || fail "$(basename "$settings"): its first '=' is followed by '${first:1}', not '|'"
done

finish
