#!/usr/bin/env bash
# Times whole runs of quillix against the floor of each job: what the machine
# needs to put the job's output into a new file, that is cat of a file of the
# output's size (the job's own output, kept from a check run) into a new
# file. Each job runs in three rounds: on all the CPUs allowed, on two of
# them and on one; the two commands of a pair run in turn, run after run,
# under the same CPUs, so that a burst of other work on the machine hits
# both alike. Prints for each job and round the median wall time of each
# with its min and max, their ratio, and the median CPU time (user +
# system, of every thread of the process: the second lane's counts). Then
# the CPU time of each job on all CPUs against one CPU, small files against
# cat of the same file, start-up against /bin/true, and peak memory on
# 1 GiB.
#
#   bench/run.sh                 # quillix from build/release
#   QUILLIX=/path/to/quillix RUNS=9 SIZE_MIB=128 BENCH_CPUS=8-14 BENCH_DIR=/tmp/b bench/run.sh
#
# RUNS (7) is the number of timed pairs of each job and round, after one
# pair that warms up. SIZE_MIB (128) the size of the inputs. BENCH_CPUS
# (taskset's list; all CPUs allowed by default) are the CPUs of the first
# round; the second round takes the first two of them, the third the first.
# JOBS (all) a list of job names to run, e.g. "swap delete-cr".
#
# Needs taskset, iconv, cat and GNU time (/usr/bin/time, for peak memory).
# The inputs are made in BENCH_DIR (a new temporary directory by default)
# and kept there for the next run. Every output is removed, and sync run,
# before each timed run, so that each run writes a new file, as a user's run
# does, and pays for no write-back of the run before it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
quillix=${QUILLIX:-$root/build/release/quillix}
runs=${RUNS:-7}
size_mib=${SIZE_MIB:-128}
work=${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/quillix-bench.XXXXXX")}
mkdir -p "$work"
quillix=$(realpath "$quillix")
[[ -x $quillix ]] || { echo "no quillix at $quillix: build it first (cmake --workflow --preset release)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "taskset is missing: apt-get install util-linux" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "GNU time is missing: apt-get install time" >&2; exit 1; }
cpus=${BENCH_CPUS:-$(taskset -cp $$ | sed 's/.*: //')}
cpu_list=$(echo "$cpus" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }')
first_cpu=$(sed -n 1p <<<"$cpu_list")
second_cpu=$(sed -n 2p <<<"$cpu_list")
[[ -n $second_cpu ]] || { echo "BENCH_CPUS must name two CPUs at least" >&2; exit 1; }
declare -A round_cpus=([all]=$cpus [two]=$first_cpu,$second_cpu [one]=$first_cpu)
rounds=(all two one)

cd "$work"
echo "inputs and outputs in $work; quillix $quillix"
mib=$((1024 * 1024))
size=$((size_mib * mib))

# --- inputs -----------------------------------------------------------------
[[ -f random.bin && $(stat -c %s random.bin) == "$size" ]] || head -c "$size" /dev/urandom >random.bin

# Real text: the Russian man pages, recoded from UTF-8 to CP866 and repeated
# to the input size; with LF line ends and with CR LF (a little longer).
if [[ ! -f text-lf.cp866 || $(stat -c %s text-lf.cp866) != "$size" ]]; then
  if [[ -d /usr/share/man/ru ]]; then
    find /usr/share/man/ru -type f -name '*.gz' | sort | xargs zcat | iconv -c -f UTF-8 -t CP866 >sample.cp866
  else
    # No Russian pages: the English ones, with each Latin letter moved into
    # the upper half as a stand-in for Cyrillic (a-z to CP866's а-п, р-щ).
    echo "warning: /usr/share/man/ru is missing; using the English man pages with letters moved to 160..175, 224..233" >&2
    find /usr/share/man/man1 -type f -name '*.gz' | sort | head -300 | xargs zcat | tr 'a-z' '\240-\257\340-\351' >sample.cp866
  fi
  grep -v '^\.\\"' sample.cp866 >sample-body.cp866 || true
  : >text-lf.cp866
  while (($(stat -c %s text-lf.cp866) < size)); do cat sample-body.cp866 sample-body.cp866 sample-body.cp866 sample-body.cp866 >>text-lf.cp866; done
  truncate -s "$size" text-lf.cp866
  sed 's/$/\r/' text-lf.cp866 >text-crlf.cp866
  rm -f sample.cp866 sample-body.cp866
fi
[[ -f big.bin && $(stat -c %s big.bin) == $((1024 * mib)) ]] || head -c $((1024 * mib)) /dev/urandom >big.bin
# How fast a file is read from the page cache depends on how it was written
# (a file written in small pieces sits in small folios, and reads up to half
# as fast as one written by copy_file_range): every input, and every file
# of the floor, is written by cat, so that all are alike.
for file in random.bin text-lf.cp866 text-crlf.cp866 big.bin; do
  [[ $file.written-by-cat -nt $file ]] && continue
  cat "$file" >"$file.new" && mv "$file.new" "$file" && : >"$file.written-by-cat"
done
head -c 4096 text-crlf.cp866 >small-4k.txt
: >empty.txt

# --- settings files (each in a directory of its own, as quillix0.dat) -------
settings() {  # settings NAME: the file's bytes on standard input
  mkdir -p "set-$1"
  cat >"set-$1/quillix0.dat"
}
printf '=|' | settings identity
# The upper halves of 128..255 change places: 128..191 <-> 192..255.
for ((b = 128; b < 256; ++b)); do printf "\\$(printf %o $b)|\\$(printf %o $((b ^ 64)))|\n"; done |
  { printf 'Swap 128..191 with 192..255\n=|\n'; cat; } | settings swap
printf 'Delete CR\n=|\n\r||\n' | settings delete-cr
# CP866 to UTF-8, entry by entry as iconv gives it.
{
  printf 'CP866 to UTF-8\n=|\n'
  for ((b = 128; b < 256; ++b)); do
    byte=$(printf "\\$(printf %o $b)")
    printf '%s|%s|\n' "$byte" "$(printf '%s' "$byte" | iconv -f CP866 -t UTF-8)"
  done
} | settings cp866-utf8
# Every printable byte (32..126) four times; the delimiter is byte 1, as '|'
# is printable too.
{
  printf 'Every printable byte to four\n=\001\n'
  for ((b = 32; b < 127; ++b)); do
    c=$(printf "\\$(printf %o $b)")
    printf '%s\001%s%s%s%s\001\n' "$c" "$c" "$c" "$c" "$c"
  done
} | settings expand4

# job:settings:input
all_jobs=(identity:identity:random.bin swap:swap:random.bin delete-cr:delete-cr:text-crlf.cp866
  cp866-utf8:cp866-utf8:text-lf.cp866 expand4:expand4:text-lf.cp866)
if [[ -n ${JOBS:-} ]]; then
  chosen=()
  for job in "${all_jobs[@]}"; do [[ " $JOBS " == *" ${job%%:*} "* ]] && chosen+=("$job"); done
  all_jobs=("${chosen[@]}")
fi

# --- timing -------------------------------------------------------------------
# timed OUT COMMAND...: "wall user system" of one run in ms, its standard
# output to OUT (bash's own clock and getrusage of the children, to the
# millisecond).
TIMEFORMAT='%3R %3U %3S'
timed() {
  local out=$1 t
  shift
  t=$({ time "$@" >"$out" 2>/dev/null; } 2>&1)
  awk '{ printf "%.1f %.1f %.1f\n", $1 * 1000, $2 * 1000, $3 * 1000 }' <<<"$t"
}
# stats FILE COLUMN: "median min max" of a column of numbers
stats() {
  awk -v c="$2" '{ print $c }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.1f %.1f %.1f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
# cpu FILE: the median of user + system
cpu() { awk '{ print $2 + $3 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f\n", v[int((NR + 1) / 2)] }'; }

declare -A wall floor_wall ratio cpu_ms floor_cpu
# One pair, in turn: quillix on the job, then cat of a file of its output's
# size into a new file. The whole round runs under its CPUs (the shell's own
# affinity, which every command inherits).
pair_runs() {  # pair_runs ROUND JOB SET INPUT
  local round=$1 job=$2 set=$3 input=$4 q=$work/times-q f=$work/times-f
  : >"$q"
  : >"$f"
  for ((run = 0; run <= runs; ++run)); do
    rm -f "$work/out"
    sync
    local a b
    a=$(cd "set-$set" && timed /dev/null "$quillix" "../$input" ../out)
    rm -f "$work/out"
    sync
    b=$(timed "$work/out" cat "$work/floor-$job")
    ((run == 0)) || { echo "$a" >>"$q"; echo "$b" >>"$f"; }
  done
  rm -f "$work/out"
  read -r med min max < <(stats "$q" 1)
  read -r fmed fmin fmax < <(stats "$f" 1)
  wall[$round/$job]="$med ($min-$max)"
  floor_wall[$round/$job]="$fmed ($fmin-$fmax)"
  ratio[$round/$job]=$(awk -v a="$med" -v b="$fmed" 'BEGIN { printf "%.2f", a / b }')
  cpu_ms[$round/$job]=$(cpu "$q")
  floor_cpu[$round/$job]=$(cpu "$f")
}

echo
echo "=== check runs: quillix's output of each job is the floor's file"
for job in "${all_jobs[@]}"; do
  IFS=: read -r name set input <<<"$job"
  (cd "set-$set" && "$quillix" "../$input" "../floor-$name.new" >/dev/null)
  cat "floor-$name.new" >"floor-$name"
  rm "floor-$name.new"
  printf '%-12s input %5d MiB, output %5d MiB (%.2f of the input)\n' "$name" $(($(stat -c %s "$input") / mib)) \
    $(($(stat -c %s "floor-$name") / mib)) "$(awk -v o="$(stat -c %s "floor-$name")" -v i="$(stat -c %s "$input")" 'BEGIN { print o / i }')"
done
for round in "${rounds[@]}"; do
  echo "=== round $round (CPUs ${round_cpus[$round]})"
  for job in "${all_jobs[@]}"; do
    IFS=: read -r name set input <<<"$job"
    (
      taskset -cp "${round_cpus[$round]}" $BASHPID >/dev/null
      pair_runs "$round" "$name" "$set" "$input"
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${wall[$round/$name]}" "${floor_wall[$round/$name]}" \
        "${ratio[$round/$name]}" "${cpu_ms[$round/$name]}" "${floor_cpu[$round/$name]}" "$name"
    ) >"$work/result-$round-$name"
    IFS=$'\t' read -r w fw r c fc _ <"$work/result-$round-$name"
    printf '  %-12s quillix %-24s floor %-24s ratio %s  cpu %s / %s\n' "$name" "$w" "$fw" "$r" "$c" "$fc"
  done
done

# --- small files and start-up -----------------------------------------------
# Runs of about a millisecond: a shell loop's own cost and spread would be as
# large as the difference, so bench/in_turn.c starts them by posix_spawn, the
# two commands in turn, each run writing a new output, and gives each one's
# median and first quartile in µs.
in_turn=$work/in_turn
cc -O2 -o "$in_turn" "$root/bench/in_turn.c"
# in_turn_line NAME RUNS A... -- B...
in_turn_line() {
  local name=$1 n=$2 med p25 bmed bp25 ratio
  shift 2
  read -r _ med p25 _ bmed bp25 ratio < <("$in_turn" "$n" "$@")
  rm -f "$work"/small-out-*
  printf '  %-26s %6s µs (p25 %s) against %6s µs (p25 %s): %.2f\n' "$name" "$med" "$p25" "$bmed" "$bp25" "$ratio"
}
echo
echo "=== small files (delete CR) against cat of the same file into a new file, and start-up (all CPUs, runs in turn)"
cd "$work/set-delete-cr"
sync
for small_input in empty.txt small-4k.txt; do
  in_turn_line "$small_input vs cat" 2000 "$quillix" "../$small_input" "../small-out-q-%d" -- \
    cat "../$small_input" ">../small-out-c-%d"
done
in_turn_line "no arguments vs /bin/true" 3000 "$quillix" -- /bin/true
cd "$work"

# --- CPU time and memory ----------------------------------------------------
echo
echo "=== CPU time (user + system ms, medians) on all CPUs against one CPU"
for job in "${all_jobs[@]}"; do
  name=${job%%:*}
  IFS=$'\t' read -r _ _ _ c_all _ _ <"$work/result-all-$name"
  IFS=$'\t' read -r _ _ _ c_one _ _ <"$work/result-one-$name"
  printf '  %-12s %8s / %8s = %s\n' "$name" "$c_all" "$c_one" "$(awk -v a="$c_all" -v b="$c_one" 'BEGIN { printf "%.2f", a / b }')"
done

echo
echo "=== peak resident memory on a 1 GiB input, KiB (all CPUs / one CPU)"
for job in "${all_jobs[@]}"; do
  IFS=: read -r name set _ <<<"$job"
  line="  $(printf '%-12s' "$name")"
  for round in all one; do
    kib=$(cd "set-$set" && taskset -c "${round_cpus[$round]}" /usr/bin/time -f %M "$quillix" ../big.bin ../out-peak 2>&1 >/dev/null | tail -1)
    rm -f "$work/out-peak"
    line+=" $(printf '%8s' "$kib")"
  done
  echo "$line"
done

echo
echo "=== summary: median ratio to the floor (targets: changing jobs on all CPUs <= 0.85, two CPUs <= 1.00, one CPU <= 1.15)"
printf '  %-12s %8s %8s %8s\n' job all two one
for job in "${all_jobs[@]}"; do
  name=${job%%:*}
  line="  $(printf '%-12s' "$name")"
  for round in "${rounds[@]}"; do
    IFS=$'\t' read -r _ _ r _ _ _ <"$work/result-$round-$name"
    line+=" $(printf '%8s' "$r")"
  done
  echo "$line"
done
rm -f "$work"/times-* "$work"/result-*
