# quillix-dat make on Windows (run under wine) against the Linux build: for
# pairs of sets that both hosts know, the two write the same entries, except
# for the bytes listed below, on which the hosts' tables differ. Needs wine
# ready to start programs (WINEPREFIX, and best a server kept by wineserver -p).
# Usage: bash make_windows_test.sh LINUX_QUILLIX_DAT WINDOWS_QUILLIX_DAT_EXE
LINUX_DAT=$(realpath "$1")
WINDOWS_DAT=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
wine_run=$(realpath "$(dirname "$0")/../../cmake/wine-run.sh")

# FROM TO BYTES: the bytes (hex) on which the hosts' entries differ, "-" for
# none. Windows gives each undefined byte of its code pages the C1 control of
# the same value (81 becomes U+0081); glibc refuses them. Windows' KOI8-U
# (code page 21866) has the Belarusian short U at AE and BE (U+045E, U+040E),
# where glibc's (RFC 2319) has box drawing (U+255D, U+256C). Between two
# 8-bit sets such a control has no equivalent or stays itself, so no entry
# differs there.
pairs=(
  "CP437 UTF-8 -" "CP850 UTF-8 -" "CP852 UTF-8 -" "CP866 UTF-8 -" "KOI8-R UTF-8 -"
  "ISO-8859-1 UTF-8 -" "ISO-8859-2 UTF-8 -" "ISO-8859-5 UTF-8 -" "ISO-8859-15 UTF-8 -" "IBM037 UTF-8 -"
  "CP1250 UTF-8 81,83,88,90,98" "CP1251 UTF-8 98" "CP1252 UTF-8 81,8D,8F,90,9D" "KOI8-U UTF-8 AE,BE"
  "CP866 KOI8-R -" "KOI8-R CP866 -" "CP1251 KOI8-R -" "CP866 CP1251 -" "CP1252 ISO-8859-1 -"
  "ISO-8859-1 CP1252 -" "CP437 CP850 -" "ISO-8859-1 IBM037 -" "IBM037 ISO-8859-1 -"
)

# entries FILE: one line per entry of the settings file FILE, as its comment
# shows it ("81 -> C2 81", "7F deleted"), in byte order.
entries() {
  grep -a -o -E '   [0-9A-F]{2} (-> [0-9A-F]{2}( [0-9A-F]{2})*|deleted)$' "$1" | sed 's/^   //'
}

for pair in "${pairs[@]}"; do
  read -r from to differ <<<"$pair"
  linux="$scratch/linux.dat" windows="$scratch/windows.dat"
  if ! "$LINUX_DAT" make "$from" "$to" "$linux" >/dev/null 2>"$scratch/err"; then
    fail "$from to $to: the Linux make failed: $(cat "$scratch/err")"
    continue
  fi
  if ! (cd "$scratch" && sh "$wine_run" "$WINDOWS_DAT" make "$from" "$to" windows.dat >/dev/null 2>"$scratch/err"); then
    fail "$from to $to: the Windows make failed: $(cat "$scratch/err")"
    continue
  fi
  # The bytes on which they differ, and what each makes of them.
  found=$(diff <(entries "$linux") <(entries "$windows") | sed -n 's/^[<>] \([0-9A-F][0-9A-F]\) .*/\1/p' | sort -u |
    paste -sd, -)
  expected=${differ/#-/}
  if [[ $found != "$expected" ]]; then
    fail "$from to $to: the hosts differ on ${found:-no byte}, not on ${expected:-no byte}:" \
      "$(diff <(entries "$linux") <(entries "$windows") | grep '^[<>]' | tr '\n' ' ')"
  fi
  # What each host makes of them, for the log.
  if [[ -n $expected ]]; then
    echo "$from to $to, Linux: $(diff <(entries "$linux") <(entries "$windows") | sed -n 's/^< //p' | paste -sd, -)"
    echo "$from to $to, Windows: $(diff <(entries "$linux") <(entries "$windows") | sed -n 's/^> //p' | paste -sd, -)"
  fi
done

# The same runs on both hosts: the same status, the same messages (Windows
# ends console lines with CR LF), and for "-" the same bytes on standard
# output, which Windows writes in binary mode (a bare LF stays one).
runs=(
  "ISO-8859-1 IBM037 -" "--controls keep IBM037 ISO-8859-1 -" "CP437 UTF-8 -" "UTF-8 CP437 x.dat"
  "UTF-16LE UTF-8 x.dat" "--strict CP866 KOI8-R x.dat" "ISO-8859-1 UTF-16LE x.dat" "CP866 KOI8-R x.dat"
)
for run in "${runs[@]}"; do
  read -r -a arguments <<<"$run"
  rm -f "$scratch/x.dat"
  (cd "$scratch" && "$LINUX_DAT" make "${arguments[@]}" >linux.out 2>linux.err)
  linux_status=$?
  rm -f "$scratch/x.dat"
  (cd "$scratch" && sh "$wine_run" "$WINDOWS_DAT" make "${arguments[@]}" >windows.out 2>windows.err)
  windows_status=$?
  ((linux_status == windows_status)) || fail "make $run: status $linux_status on Linux, $windows_status on Windows"
  if [[ ${arguments[-1]} == - ]]; then
    same_bytes "make $run: standard output" "$scratch/linux.out" "$scratch/windows.out"
  else
    same_bytes "make $run: standard output" "$scratch/linux.out" <(sed 's/\r$//' "$scratch/windows.out")
  fi
  same_bytes "make $run: standard error" "$scratch/linux.err" <(sed 's/\r$//' "$scratch/windows.err")
done

finish
