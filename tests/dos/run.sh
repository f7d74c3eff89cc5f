#!/usr/bin/env bash
# The DOSBox suite: runs QUILLIX.EXE in a headless DOSBox on a table of
# cases and checks each one.
#
#   tests/dos/run.sh [DOS_BUILD [LINUX_PROGRAM]]
#
# DOS_BUILD is the dos preset's build directory (default build/dos), with
# QUILLIX.EXE, QUILLIXM.EXE, QUILLIXS.EXE and RUNQ.EXE; LINUX_PROGRAM is the
# Linux build of the same commit (default build/release/quillix). Needs
# dosbox, dosfstools (mkfs.fat) and mtools.
#
# Shared cases run the same command line on both programs in copies of one
# directory, and compare the exit status, both console streams (the DOS
# program's CR LF line ends are the Linux program's LF ones) and every file
# left in the directory (names compared in upper case, as DOS stores them).
# DOS cases are what DOS makes different (names that are case-blind and cut
# to 8.3, Ctrl-C, a floppy that fills or holds a read-only file, a program
# short of memory) and have their own expectations. The measuring build
# reports its heap and stack peaks, which must stay within their budgets.
# DOSBox runs the cases at cycles=max; the timings it prints come from a
# second session at a fixed cycle count (DOSBOX_TIMING_CYCLES, default
# 5000), where DOSBox's clock follows the instructions run: one warm-up run,
# then each table kind twice.
# KEEP=1 keeps the work directory (its name is printed) to look at a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
dos_build=$(cd "${1:-$root/build/dos}" && pwd)
linux_program=$(realpath "${2:-$root/build/release/quillix}")
for tool in dosbox mkfs.fat mcopy mattrib mdir mtype perl; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (packages dosbox, dosfstools, mtools)" >&2; exit 2; }
done

# The start-up code that runs before the processor is known to be a 386, and
# the exit of an older one, hold only instructions that an 8086 has: DOSBox
# cannot be a 286, so this is read from the image, not run.
map=$dos_build/QUILLIX.MAP
address() { awk -v symbol="$1" '$NF == symbol { print $1; exit }' "$map"; }
instructions() {
  # The code starts at offset 0 of its segment, after the 32-byte header.
  objdump -D -b binary -m i8086 --start-address=$((0x$1 + 32)) --stop-address=$((0x$2 + 32)) \
    "$dos_build/QUILLIX.EXE" | awk -F'\t' 'NF >= 3 { split($3, word, " "); print word[1] }'
}
for range in "_start dosStartOn386" "dosOldCpu dosOldCpuText"; do
  read -r from to <<<"$range"
  [[ -n $(address "$from") && -n $(address "$to") ]] || { echo "run.sh: no $from or $to in $map" >&2; exit 1; }
  others=$(instructions "$(address "$from")" "$(address "$to")" |
    grep -vxE 'pushf|popf|push|pop|mov|and|or|cmp|test|je|jne|jz|jnz|int' || true)
  [[ -z $others ]] || { echo "FAIL start-up: not 8086 instructions before the CPU check: $others"; exit 1; }
done

work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
[[ -z ${KEEP:-} ]] || echo "work directory: $work"
c=$work/c          # drive C: of DOSBox
linux=$work/linux  # the same cases for the Linux program
mkdir -p "$c/BIN" "$linux/BIN"
for program in QUILLIX QUILLIXM QUILLIXS RUNQ BRKTEST; do cp "$dos_build/$program.EXE" "$c/"; done
cp "$dos_build/QUILLIX.EXE" "$c/BIN/"
cp "$linux_program" "$linux/quillix"
cp "$linux_program" "$linux/BIN/quillix"
sed 's/$/\r/' "$root/tests/dos/status.bat" >"$c/STATUS.BAT"

# --- The cases -------------------------------------------------------------

cases=()
declare -A kind program flags arguments
# new_case KIND NAME PROGRAM FLAGS ARGUMENTS...
#   KIND: shared (compared with Linux), dos (own checks), measure (peaks).
#   PROGRAM: Q (\QUILLIX.EXE), B (\BIN\QUILLIX.EXE), M (\QUILLIXM.EXE),
#   S (\QUILLIXS.EXE), K (\BRKTEST.EXE). FLAGS: RUNQ's, or -.
new_case() {
  local name=$2
  cases+=("$name")
  kind[$name]=$1
  program[$name]=$3
  flags[$name]=$4
  shift 4
  arguments[$name]="$*"
  mkdir -p "$c/$name"
}
# put CASE FILE FORMAT [ARG...]: a file made with printf.
put() {
  local name=$1 file=$2
  shift 2
  # shellcheck disable=SC2059
  printf "$@" >"$c/$name/$file"
}
# pattern CASE FILE BYTES: BYTES reproducible bytes covering every value.
pattern() { perl -e 'print map { chr(($_ * 7 + ($_ >> 8)) % 256) } 0 .. $ARGV[0] - 1' "$3" >"$c/$1/$2"; }

big=$((300 * 1024))
copy_table='=|\r\n'
one_to_one_table='Every byte one higher. =|\r\n'
for b in $(seq 0 255); do
  [[ $b == 10 || $b == 124 ]] && continue
  one_to_one_table+=$(printf '\\x%02x|\\x%02x|\\r\\n' "$b" $(((b + 1) % 256)))
done
deletion_table='CR and the zero byte deleted =|\r\n\r||\r\n\x00||\r\n'
expansion_table='=|\r\na|01234567890123456789|\r\n\x00|<NUL-twenty-bytes-->|\r\n'

new_case shared USAGE Q -
new_case shared SWITCH Q - IN.TXT /x
put SWITCH IN.TXT 'text'
new_case shared SWITCH3 Q - IN.TXT OUT.TXT 3
put SWITCH3 IN.TXT 'text'
new_case shared SAME Q - IN.TXT IN.TXT
put SAME IN.TXT 'x'
put SAME QUILLIX0.DAT '=|\r\nx|y|\r\n'
new_case shared NOINPUT Q - MISSING.TXT OUT.TXT
put NOINPUT OUT.TXT 'keep me'
new_case shared NODAT Q - IN.TXT
put NODAT IN.TXT 'abc'
new_case shared NODELIM Q - IN.TXT
put NODELIM IN.TXT 'abc'
put NODELIM IN.qlx 'earlier output'
put NODELIM QUILLIX0.DAT 'no equals sign here\r\n'
new_case shared BADLINE Q - IN.TXT
put BADLINE IN.TXT 'abc'
put BADLINE QUILLIX0.DAT 'preamble\r\n=|\r\na|b|\r\nab|c|\r\n'
new_case shared OUTDIR Q - IN.TXT ADIR
put OUTDIR IN.TXT 'abc'
put OUTDIR QUILLIX0.DAT '=|'
mkdir "$c/OUTDIR/ADIR"
new_case shared DERIVED Q - DATA.TXT
put DERIVED DATA.TXT 'abc\r\n\x00\x1a\xffabc'
put DERIVED QUILLIX0.DAT 'Lines: delete CR, a to <alpha>, b to nothing\r\n=|\r\n\r||\r\na|<alpha>|\r\nb||\r\n'
new_case shared DIGIT Q - IN.TXT OUT.TXT /7
put DIGIT IN.TXT 'x'
put DIGIT QUILLIX0.DAT '=|\r\nx|0|\r\n'
put DIGIT QUILLIX7.DAT '=|\r\nx|7|\r\n'
put DIGIT OUT.TXT 'a much longer earlier output'
new_case shared BESIDE B - IN.TXT OUT.TXT
put BESIDE IN.TXT 'abc'
printf '=|\r\nb|B|\r\n' >"$c/BIN/QUILLIX0.DAT"
cp "$c/BIN/QUILLIX0.DAT" "$linux/BIN/QUILLIX0.DAT"
new_case shared BOTH B - IN.TXT OUT.TXT
put BOTH IN.TXT 'abc'
put BOTH QUILLIX0.DAT '=|\r\nc|working directory|\r\n'
for table in copy one_to_one deletion expansion; do
  name=${table^^}
  name=${name//_/}
  name=${name:0:8}
  new_case shared "$name" Q - IN.BIN OUT.BIN
  pattern "$name" IN.BIN "$big"
  table_var=${table}_table
  put "$name" QUILLIX0.DAT "${!table_var}"
done
new_case shared LETTER Q - LETTER.TXT /1
cp "$root/examples/letter.txt" "$c/LETTER/LETTER.TXT"
cp "$root/examples/quillix1.dat" "$c/LETTER/QUILLIX1.DAT"
new_case shared EMPTY Q - EMPTY.IN EMPTY.OUT
put EMPTY EMPTY.IN ''
put EMPTY QUILLIX0.DAT "$expansion_table"

# What DOS makes different.
new_case dos CASES Q - IN.BIN in.bin
put CASES IN.BIN 'x'
put CASES QUILLIX0.DAT '=|'
new_case dos DOTPATH Q - IN.BIN 'C:.\..\DOTPATH\IN.BIN'
put DOTPATH IN.BIN 'x'
put DOTPATH QUILLIX0.DAT '=|'
new_case dos ALIAS83 Q - LONGNAMEX.BIN LONGNAME.BIN
put ALIAS83 LONGNAME.BIN 'x'
put ALIAS83 QUILLIX0.DAT '=|'
new_case dos NULOUT Q - IN.BIN NUL
pattern NULOUT IN.BIN 5000
put NULOUT QUILLIX0.DAT "$expansion_table"
new_case dos BREAK Q /K IN.BIN OUT.BIN
pattern BREAK IN.BIN "$big"
put BREAK QUILLIX0.DAT "$expansion_table"
put BREAK OUT.BIN 'earlier output'
new_case dos BREAKCP Q /K IN.BIN OUT.BIN
pattern BREAKCP IN.BIN "$big"
put BREAKCP QUILLIX0.DAT "$copy_table"
new_case dos BREAKPRE Q /K IN.BIN OUT.BIN
pattern BREAKPRE IN.BIN 100
put BREAKPRE OUT.BIN 'earlier output'
# The INT 23h handler itself, raised by hand, as real DOS raises it (DOSBox's
# DOS leaves Ctrl-C to the program's poll).
new_case dos HANDLER K -
new_case dos MEMORY S - IN.BIN OUT.BIN
pattern MEMORY IN.BIN 1000
put MEMORY QUILLIX0.DAT "$expansion_table"
put MEMORY OUT.BIN 'earlier output'
new_case dos FULL Q - IN.BIN 'A:\OUT.BIN'
perl -e 'print "a" x $ARGV[0]' "$big" >"$c/FULL/IN.BIN"
put FULL QUILLIX0.DAT '=|\r\na|0123456789|\r\n'
new_case dos READONLY Q - IN.BIN 'A:\RO.TXT'
pattern READONLY IN.BIN 100
put READONLY QUILLIX0.DAT '=|'
# Names DOS would take as patterns, or make odd FAT entries of, on the
# floppy, each case in a directory of its own that holds IN.TXT: each name is
# refused where the run first uses it, before DOS sees it, and the input
# keeps its bytes.
name_cases=(WILDQ WILDEXT WILDALL WILDIN WILDSAME NOBASE BADCHAR)
new_case dos WILDQ Q - 'A:\WILDQ\IN.TXT' 'A:\WILDQ\I?.TXT' /1
put WILDQ QUILLIX1.DAT '=|\r\na|b|\r\n'
new_case dos WILDEXT Q - 'A:\WILDEXT\IN.TXT' 'A:\WILDEXT\IN.*'
new_case dos WILDALL Q - 'A:\WILDALL\IN.TXT' 'A:\WILDALL\*.*'
new_case dos WILDIN Q - 'A:\WILDIN\IN.*' 'A:\WILDIN\IN.TXT'
new_case dos WILDSAME Q - 'A:\WILDSAME\IN.*' 'A:\WILDSAME\IN.*'
new_case dos NOBASE Q - 'A:\NOBASE\IN.TXT' 'A:\NOBASE\.TXT'
new_case dos BADCHAR Q - 'A:\BADCHAR\IN.TXT' 'A:\BADCHAR\OUT+.TXT'
for name in "${name_cases[@]}"; do [[ -e $c/$name/QUILLIX1.DAT ]] || put "$name" QUILLIX0.DAT '=|\r\na|b|\r\n'; done

# The measuring build, on one table of each kind, the table whose blocks
# take the most memory (entries of 2 bytes: the largest input block with the
# largest output block) and a run that fails.
for table in copy one_to_one deletion expansion; do
  name=M${table^^}
  name=${name//_/}
  name=${name:0:8}
  new_case measure "$name" M - IN.BIN OUT.BIN
  pattern "$name" IN.BIN "$big"
  table_var=${table}_table
  put "$name" QUILLIX0.DAT "${!table_var}"
done
new_case measure MEXPAND2 M - IN.BIN OUT.BIN
pattern MEXPAND2 IN.BIN "$big"
put MEXPAND2 QUILLIX0.DAT '=|\r\na|bc|\r\n'
new_case measure MBADLINE M - IN.BIN OUT.BIN
pattern MBADLINE IN.BIN 10
put MBADLINE QUILLIX0.DAT '=|\r\nab|c|\r\n'

# A 360 KiB floppy: a 300 KiB input expanded tenfold fills it; RO.TXT on it
# is read-only.
floppy=$work/floppy.img
mkfs.fat -C -F 12 "$floppy" 360 >/dev/null
printf 'read-only, and so it stays' >"$work/RO.TXT"
mcopy -i "$floppy" "$work/RO.TXT" ::RO.TXT
mattrib -i "$floppy" +r ::RO.TXT
in_txt=$'abc\r\n'
printf '%s' "$in_txt" >"$work/IN.TXT"
for name in "${name_cases[@]}"; do
  mmd -i "$floppy" "::$name"
  mcopy -i "$floppy" "$work/IN.TXT" "::$name/IN.TXT"
done

# --- Linux runs, on copies made before DOSBox touches anything -----------

declare -A linux_status
for name in "${cases[@]}"; do
  [[ ${kind[$name]} == shared ]] || continue
  cp -r "$c/$name" "$linux/$name"
  case ${program[$name]} in
    B) exe=$linux/BIN/quillix ;;
    *) exe=$linux/quillix ;;
  esac
  # shellcheck disable=SC2086
  set +e
  (cd "$linux/$name" && "$exe" ${arguments[$name]} >"$work/$name.out" 2>"$work/$name.err")
  linux_status[$name]=$?
  set -e
done
for name in "${cases[@]}"; do cp -r "$c/$name" "$work/before-$name"; done

# --- DOSBox ---------------------------------------------------------------

{
  echo '@echo off'
  for name in "${cases[@]}"; do
    case ${program[$name]} in
      Q) exe='\QUILLIX.EXE' ;;
      B) exe='\BIN\QUILLIX.EXE' ;;
      M) exe='\QUILLIXM.EXE' ;;
      S) exe='\QUILLIXS.EXE' ;;
      K) exe='\BRKTEST.EXE' ;;
    esac
    run_flags=${flags[$name]}
    [[ $run_flags == - ]] && run_flags=
    echo "cd \\$name"
    echo "\\RUNQ.EXE $run_flags QOUT.\$\$\$ QERR.\$\$\$ $exe ${arguments[$name]}"
    echo 'call \STATUS.BAT'
    echo 'cd \'
  done
} | sed 's/$/\r/' >"$c/ALL.BAT"

cat >"$work/dosbox.conf" <<EOF
[sdl]
usescancodes=false
[dosbox]
memsize=4
[cpu]
core=dynamic
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$c"
imgmount a "$floppy" -t floppy
c:
call ALL.BAT
exit
EOF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" -exit \
  >"$work/dosbox.log" 2>&1 || { cat "$work/dosbox.log"; echo "run.sh: dosbox failed" >&2; exit 1; }

# --- Checks ---------------------------------------------------------------

failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
dos_file() { cat "$c/$1/$2" 2>/dev/null || true; }
status_of() { tr -d '\r\n' <"$c/$1/QST.\$\$\$" 2>/dev/null || echo none; }
# Every file the run left in a case directory: upper-case name and digest.
listing() {
  (cd "$1" && find . -mindepth 1 ! -name 'Q*.$$$' | sort | while read -r f; do
    if [[ -d $f ]]; then echo "${f^^} <dir>"; else echo "${f^^} $(sha256sum <"$f" | cut -c1-16)"; fi
  done) | sort
}
crlf() { perl -pe 's/\n/\r\n/g' "$1"; }

for name in "${cases[@]}"; do
  [[ ${kind[$name]} == shared ]] || continue
  status=$(status_of "$name")
  [[ $status == "${linux_status[$name]}" ]] || fail "$name" "status $status, Linux ${linux_status[$name]}"
  cmp -s <(dos_file "$name" 'QOUT.$$$') <(crlf "$work/$name.out") || fail "$name" "standard output differs"
  cmp -s <(dos_file "$name" 'QERR.$$$') <(crlf "$work/$name.err") || fail "$name" "standard error differs"
  diff <(listing "$c/$name") <(listing "$linux/$name") >/dev/null || fail "$name" "the files left differ"
done

nl=$'\r\n'
banner="${nl}Quillix (file coding utility). Version 3.8. Rebuilt by the quillix developers.${nl}"
# expect CASE STATUS STDERR: the banner alone on standard output.
expect() {
  local status
  status=$(status_of "$1")
  [[ $status == "$2" ]] || fail "$1" "status $status, expected $2"
  cmp -s <(dos_file "$1" 'QOUT.$$$') <(printf '%s' "$banner") || fail "$1" "standard output differs"
  cmp -s <(dos_file "$1" 'QERR.$$$') <(printf '%s' "$3") ||
    fail "$1" "standard error: $(dos_file "$1" 'QERR.$$$' | od -c | head -5)"
}
unchanged() { diff <(listing "$c/$1") <(listing "$work/before-$1") >/dev/null || fail "$1" "the files changed"; }
same_names="${nl}	Fatal error! Input and output filenames must differ!${nl}"

expect CASES 253 "$same_names"
unchanged CASES
expect DOTPATH 253 "$same_names"
unchanged DOTPATH
expect ALIAS83 253 "$same_names"
unchanged ALIAS83
# The device NUL takes the output; there is nothing to cut or remove.
[[ $(status_of NULOUT) == 0 ]] || fail NULOUT "status $(status_of NULOUT)"
cmp -s <(dos_file NULOUT 'QOUT.$$$') <(printf '%s' "$banner${nl}	Success!${nl}") || fail NULOUT "standard output differs"
unchanged NULOUT
for name in BREAK BREAKCP; do
  expect "$name" 249 "${nl}	Cannot write output file: OUT.BIN${nl}"
  [[ ! -e $c/$name/OUT.BIN ]] || fail "$name" "the incomplete output was left"
done
# A break before any output is open is DOS's to handle; DOSBox ignores it.
expect BREAKPRE 251 "${nl}	Cannot open .DAT file <quillix0.dat> in working directory.${nl}	Trying to find another one in a directory where QUILLIX.EXE${nl}	is located...${nl}${nl}	Sorry. Cannot find specified .DAT file"
unchanged BREAKPRE
# Armed, the break is noted and the program goes on, with the output's
# writes and close refused; the run then removes the output.
cmp -s <(dos_file HANDLER 'QOUT.$$$') <(printf 'armed: written\r\narmed: went on\r\nafter the break: refused\r\nclose: refused\r\ndisarmed\r\n') ||
  fail HANDLER "standard output: $(dos_file HANDLER 'QOUT.$$$' | tr '\r\n' '  ')"
[[ $(status_of HANDLER) == 0 ]] || fail HANDLER "status $(status_of HANDLER)"
[[ ! -e $c/HANDLER/BREAK.OUT ]] || fail HANDLER "the output was left"
# Every buffer is taken before the output is opened: it stays as it was.
expect MEMORY 249 "${nl}	Not enough memory to convert: OUT.BIN${nl}"
unchanged MEMORY
expect FULL 249 "${nl}	Cannot write output file: A:\\OUT.BIN${nl}"
mdir -i "$floppy" -b ::OUT.BIN >/dev/null 2>&1 && fail FULL "the incomplete output was left on the floppy"
expect READONLY 249 "${nl}	Cannot open output file: A:\\RO.TXT${nl}"
[[ $(mtype -i "$floppy" ::RO.TXT) == "read-only, and so it stays" ]] || fail READONLY "the read-only file changed"
for name in WILDQ WILDEXT WILDALL NOBASE BADCHAR; do
  expect "$name" 249 "${nl}	Cannot open output file: $(awk '{ print $2 }' <<<"${arguments[$name]}")${nl}"
done
expect WILDIN 252 "${nl}	Cannot open input file: A:\\WILDIN\\IN.*${nl}"
expect WILDSAME 253 "$same_names"
for name in "${name_cases[@]}"; do
  cmp -s <(mtype -i "$floppy" "::$name/IN.TXT") <(printf '%s' "$in_txt") ||
    fail "$name" "IN.TXT changed: $(mtype -i "$floppy" "::$name/IN.TXT" | od -c | head -3)"
  # Nothing new: no file made through a pattern, no odd entry.
  left=$(mdir -i "$floppy" -b "::$name" 2>/dev/null | tr -d ' ' | tr '\n' ' ')
  [[ $left == "::/$name/IN.TXT " ]] || fail "$name" "the floppy's directory holds: $left"
done

heap_peak=0
stack_peak=0
for name in "${cases[@]}"; do
  [[ ${kind[$name]} == measure ]] || continue
  report=$(grep -a 'heap peak' "$c/$name/QERR.\$\$\$" | tr -d '\r' || true)
  if [[ ! $report =~ ^heap\ peak\ ([0-9]+)\ of\ ([0-9]+),\ stack\ peak\ ([0-9]+)\ of\ ([0-9]+)$ ]]; then
    fail "$name" "no peaks reported: $report"
    continue
  fi
  echo "$name: $report"
  # A peak that reaches its budget may have gone past it unseen.
  ((BASH_REMATCH[1] < BASH_REMATCH[2])) || fail "$name" "the heap peak reaches its budget"
  ((BASH_REMATCH[3] < BASH_REMATCH[4])) || fail "$name" "the stack peak reaches its budget"
  ((BASH_REMATCH[1] > heap_peak)) && heap_peak=${BASH_REMATCH[1]}
  ((BASH_REMATCH[3] > stack_peak)) && stack_peak=${BASH_REMATCH[3]}
done

image=$(stat -c %s "$dos_build/QUILLIX.EXE")
echo "QUILLIX.EXE: $image bytes; heap peak $heap_peak, stack peak $stack_peak (budgets ${BASH_REMATCH[2]:-?} and ${BASH_REMATCH[4]:-?})"
# The room each segment has to grow, which the link keeps at 16 KiB or more.
code_size=$((0x$(awk '$5 == ".text" { print $3; exit }' "$map")))
heap_start=$((0x$(awk '$5 == "__heap_start" { print $1; exit }' "$map")))
heap_budget=$(grep -ao -- '--defsym=__heap_budget=[0-9]*' "$dos_build/build.ninja" | head -1 | cut -d= -f3)
stack_budget=$(grep -ao -- '--defsym=__stack_budget=[0-9]*' "$dos_build/build.ninja" | head -1 | cut -d= -f3)
code_spare=$((0x10000 - code_size))
data_spare=$((0xfff0 - stack_budget - heap_budget - heap_start))
echo "code segment: $code_size bytes, $code_spare spare; data segment: $heap_start bytes of data, heap $heap_budget, stack $stack_budget, $data_spare spare"
((code_spare >= 16384)) || fail segments "the code segment has less than 16 KiB spare"
((data_spare >= 16384)) || fail segments "the data segment has less than 16 KiB spare"

# --- Timings --------------------------------------------------------------

# Printed, never checked: the figures are the host's, not the program's.
timing_cycles=${DOSBOX_TIMING_CYCLES:-5000}
t=$work/t
timed=(COPY ONETOONE DELETION EXPANSIO)
mkdir -p "$t"
cp "$c/RUNQ.EXE" "$c/QUILLIX.EXE" "$t/"
cp -r "$work/before-COPY" "$t/WARMUP"
{
  echo '@echo off'
  echo 'cd \WARMUP'
  echo '\RUNQ.EXE QOUT.$$$ QERR.$$$ \QUILLIX.EXE IN.BIN OUT.BIN'
  for round in 1 2; do
    for name in "${timed[@]}"; do
      mkdir -p "$t/T$round"
      cp -r "$work/before-$name" "$t/T$round/$name"
      echo "cd \\T$round\\$name"
      echo '\RUNQ.EXE /T QOUT.$$$ QERR.$$$ \QUILLIX.EXE IN.BIN OUT.BIN'
    done
  done
  echo 'cd \'
} | sed 's/$/\r/' >"$t/TIME.BAT"
sed -e "s|^cycles=.*|cycles=fixed $timing_cycles|" -e 's|^core=.*|core=normal|' -e "s|^mount c .*|mount c \"$t\"|" \
  -e '/^imgmount/d' -e 's|^call ALL.BAT|call TIME.BAT|' "$work/dosbox.conf" >"$work/timing.conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf "$work/timing.conf" -exit \
  >"$work/timing.log" 2>&1 || { cat "$work/timing.log"; echo "run.sh: dosbox failed (timings)" >&2; exit 1; }
for name in "${timed[@]}"; do
  ticks=()
  for round in 1 2; do ticks+=("$(tr -d '\r\n' <"$t/T$round/$name/QTICKS.\$\$\$" 2>/dev/null || echo '?')"); done
  echo "$name, 300 KiB: ${ticks[0]} and ${ticks[1]} BIOS ticks (DOSBox, cycles=fixed $timing_cycles, core=normal; 18.2 ticks a second)"
done
echo "${#cases[@]} cases, $failures failures"
((failures == 0))
