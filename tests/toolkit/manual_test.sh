# QUILLIX.DOC keeps up with the program: every text that a run can write,
# produced here by running the program into each of its outcomes, appears
# in the manual line by line (names and numbers as the manual writes them:
# NAME, N, quillixN.dat), and the manual gives each exit status.
# Usage: bash manual_test.sh QUILLIX QUILLIX.DOC
QUILLIX=$(realpath "$1")
manual=$(realpath "$2")
source "$(dirname "$0")/lib.sh"

work="$scratch/work"
mkdir "$work"
cd "$work" || exit 1
printf 'abc' >IN.TXT

texts="$scratch/texts"
: >"$texts"
# outcome STATUS SETTINGS ARGUMENTS...: one run with SETTINGS (or none, for
# "-") as quillix0.dat; its texts are kept, its status is checked.
outcome() {
  local status=$1 settings=$2
  shift 2
  rm -f quillix0.dat
  [[ $settings == - ]] || printf '%b' "$settings" >quillix0.dat
  "$QUILLIX" "$@" >>"$texts" 2>&1
  local actual=$?
  ((actual == status)) || fail "quillix $*: status $actual, not $status"
  printf '\n' >>"$texts"
  grep -q "^ *$status " "$manual" || fail "the manual gives no status $status"
}
outcome 0 '=|' IN.TXT OUT.TXT
outcome 0 - 
outcome 254 - IN.TXT /x
outcome 253 - IN.TXT ./IN.TXT
outcome 252 - missing.txt
outcome 252 '=|' /proc/self/mem OUT.BIN
outcome 251 - IN.TXT /9
ln -s /proc/self/mem quillix1.dat
outcome 251 - IN.TXT /1
outcome 250 'no definition\n' IN.TXT
outcome 255 '=|\na|b|\n\n' IN.TXT
outcome 249 '=|' IN.TXT no/such/OUT
outcome 249 '=|\na|aaa|\n' IN.TXT /dev/full /0

sed -e 's/^\t//' -e 's/^ *SYNTAX/SYNTAX/' -e 's/input file: .*/input file: NAME/' -e 's/output file: .*/output file: NAME/' \
  -e 's/See line [0-9]*/See line N/' -e 's/<quillix[0-9]\.dat>/<quillixN.dat>/' "$texts" | sort -u >"$texts.lines"
checked=0
while IFS= read -r line; do
  [[ -n $line ]] || continue
  checked=$((checked + 1))
  grep -qF -- "$line" "$manual" || fail "not in the manual: $line"
done <"$texts.lines"
((checked >= 15)) || fail "only $checked lines of text were produced"
echo "$checked lines of the program's texts found in the manual"
finish
