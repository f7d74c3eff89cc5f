# `cmake --install` into a fresh prefix gives a working tree: both programs,
# the compressed man pages, the manual, the copyright file, the changelog and
# the examples; the installed quillix converts the bundled letter, with its
# settings file in the working directory and then beside the program; the
# installed quillix-dat writes a settings file that the installed quillix
# uses.
# Usage: bash install_test.sh CMAKE BUILD_DIRECTORY
cmake=$1
build=$2
source "$(dirname "$0")/lib.sh"

prefix="$scratch/prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  fail "cmake --install: $(cat "$scratch/install.log")"
  finish
fi
docs="$prefix/share/doc/quillix"
for file in bin/quillix bin/quillix-dat share/man/man1/quillix.1.gz share/man/man1/quillix-dat.1.gz \
  share/doc/quillix/QUILLIX.DOC share/doc/quillix/copyright share/doc/quillix/changelog.gz \
  share/doc/quillix/examples/letter.txt share/doc/quillix/examples/quillix1.dat \
  share/doc/quillix/examples/cp437-to-utf8.dat share/doc/quillix/examples/cp866-to-utf8.dat \
  share/doc/quillix/examples/cp866-to-koi8r.dat share/doc/quillix/examples/cp1252-to-utf8.dat \
  share/doc/quillix/examples/dos-to-unix.dat share/doc/quillix/examples/tab-to-spaces.dat \
  share/doc/quillix/examples/control-to-caret.dat share/doc/quillix/examples/quillix-into.sh; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
[[ -x $prefix/bin/quillix && -x $prefix/bin/quillix-dat ]] || fail "the programs are not executable"
[[ -x $docs/examples/quillix-into.sh ]] || fail "the example script quillix-into.sh is not executable"
[[ ! -x $docs/examples/quillix1.dat ]] || fail "the example settings files are executable"
# The man pages are installed compressed, as man finds them (a page that
# needs tbl says so on its first line, before .TH).
for page in "$prefix"/share/man/man1/*.1.gz; do
  # Whole, then its first lines: gzip cut off by head would fail the pipe
  # (pipefail) once a page takes gzip more than one write.
  text=$(gzip -dc "$page" 2>/dev/null) || text=
  grep -q "^\.TH " <<<"$(head -2 <<<"$text")" || fail "$(basename "$page") is not a compressed man page"
done

QUILLIX="$prefix/bin/quillix"
iconv -f CP437 -t UTF-8 <"$docs/examples/letter.txt" | tr -d '\r' >"$scratch/letter.expected"
quillix_with "$docs/examples/quillix1.dat" "$docs/examples/letter.txt" "$scratch/letter.qlx" &&
  same_bytes "the installed quillix on letter.txt" "$scratch/letter.expected" "$scratch/letter.qlx"

# The settings file beside the installed program, none in the working directory.
work="$scratch/work"
mkdir "$work"
cp "$docs/examples/letter.txt" "$work/"
cp "$docs/examples/quillix1.dat" "$prefix/bin/quillix1.dat"
(cd "$work" && "$QUILLIX" letter.txt /1 >"$scratch/beside.out" 2>"$scratch/beside.err")
status=$?
((status == 0)) || fail "settings beside the program: status $status: $(cat "$scratch/beside.err")"
grep -q "Trying to find another one" "$scratch/beside.err" || fail "no notice before looking beside the program"
same_bytes "settings beside the program" "$scratch/letter.expected" "$work/letter.qlx"

# The installed generator and the installed program together.
if "$prefix/bin/quillix-dat" make CP866 UTF-8 "$scratch/cp866.dat" >/dev/null 2>"$scratch/mkdat.err"; then
  printf '\200\201 \357\n' >"$scratch/cp866.in"
  quillix_with "$scratch/cp866.dat" "$scratch/cp866.in" "$scratch/cp866.out" &&
    same_bytes "the installed quillix-dat" <(iconv -f CP866 -t UTF-8 "$scratch/cp866.in") "$scratch/cp866.out"
else
  fail "the installed quillix-dat: $(cat "$scratch/mkdat.err")"
fi

finish
