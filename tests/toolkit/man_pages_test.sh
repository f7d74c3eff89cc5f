# The man pages render without a single warning, both through groff's own
# checks and through man as a reader calls it. Skipped (status 77) where the
# host has neither groff nor man.
# Usage: bash man_pages_test.sh MAN_DIRECTORY
pages=$1
source "$(dirname "$0")/lib.sh"

if ! command -v groff >/dev/null || ! command -v man >/dev/null; then
  echo "groff or man is missing: the man pages are not checked"
  exit 77
fi
for page in "$pages"/*.1; do
  name=$(basename "$page")
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "$name: groff -man -ww -z: $warnings"
  # MANWIDTH keeps the text the same whatever the terminal; man's own
  # checks of the page go to standard error.
  warnings=$(MANWIDTH=80 MANROFFSEQ='' man --warnings=w -l "$page" 2>&1 >"$scratch/$name.txt")
  [[ -z $warnings ]] || fail "$name: man -l: $warnings"
  [[ -s $scratch/$name.txt ]] || fail "$name: man -l rendered nothing"
  grep -q "EXIT STATUS" "$scratch/$name.txt" || fail "$name: no EXIT STATUS section"
done
finish
