#!/usr/bin/env bash
# Compares quillix with the tools a user would otherwise reach for, on the
# same inputs in the same run, and prints the ratios of their median wall
# times against the targets, their CPU times (user + system, the kernel's
# workers for the process included), quillix's peak memory on a 1 GiB input
# and its start-up time against /bin/true. Every job runs three times: on
# all the CPUs allowed, on two of them and on one (taskset), each command of
# a job under the same CPUs.
#
#   bench/run.sh                 # quillix from build/release
#   QUILLIX=/path/to/quillix BASELINE=/path/to/older/quillix RUNS=20 SLOW_RUNS=5 \
#     BENCH_CPUS=8-14 BENCH_DIR=/tmp/b bench/run.sh
#
# RUNS is the number of timed runs of each command (10), SLOW_RUNS that of
# the expansion against sed (3), which takes minutes. BASELINE, when given,
# is timed beside quillix in every job (paired runs: "quillix / baseline").
# BENCH_CPUS (taskset's list; all CPUs by default) are the CPUs of the first
# round; the second round takes the first two of them, the third the first.
#
# Needs hyperfine (Debian package hyperfine: installed here when missing and
# run as root), iconv, tr, sed, cat and GNU time (/usr/bin/time, package
# time). The inputs (about 1.8 GiB) are made in BENCH_DIR, a new temporary
# directory by default, and kept there for the next run; every output file is
# removed before each run (hyperfine's --prepare), so that each run writes a
# new file, as a user's run does.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
quillix=${QUILLIX:-$root/build/release/quillix}
runs=${RUNS:-10}
slow_runs=${SLOW_RUNS:-3}
work=${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/quillix-bench.XXXXXX")}
mkdir -p "$work"
quillix=$(realpath "$quillix")
[[ -x $quillix ]] || { echo "no quillix at $quillix: build it first (cmake --workflow --preset release)" >&2; exit 1; }
baseline=${BASELINE:+$(realpath "$BASELINE")}
command -v taskset >/dev/null || { echo "taskset is missing: apt-get install util-linux" >&2; exit 1; }
cpus=${BENCH_CPUS:-$(taskset -cp $$ | sed 's/.*: //')}
# The CPUs of the list, one a line.
cpu_list=$(echo "$cpus" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }')
first_cpu=$(sed -n 1p <<<"$cpu_list")
second_cpu=$(sed -n 2p <<<"$cpu_list")
[[ -n $second_cpu ]] || { echo "BENCH_CPUS must name two CPUs at least" >&2; exit 1; }

if ! command -v hyperfine >/dev/null; then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q hyperfine
  else
    echo "hyperfine is missing: apt-get install hyperfine" >&2
    exit 1
  fi
fi
[[ -x /usr/bin/time ]] || { echo "GNU time is missing: apt-get install time" >&2; exit 1; }

cd "$work"
echo "inputs and outputs in $work"
mib=$((1024 * 1024))

# --- inputs -----------------------------------------------------------------
[[ -f random.bin ]] || head -c $((256 * mib)) /dev/urandom >random.bin

# Real text: the Russian man pages, recoded from UTF-8 to CP866 and repeated
# to 256 MiB; with LF line ends and with CR LF.
if [[ ! -f text-lf.cp866 ]]; then
  if [[ -d /usr/share/man/ru ]]; then
    find /usr/share/man/ru -type f -name '*.gz' | sort | xargs zcat | iconv -c -f UTF-8 -t CP866 >sample.cp866
  else
    # No Russian pages: the English ones, with each Latin letter moved into
    # the upper half as a stand-in for Cyrillic (a-z to CP866's а-п, р-щ).
    echo "warning: /usr/share/man/ru is missing; using the English man pages with letters moved to 128..153" >&2
    find /usr/share/man/man1 -type f -name '*.gz' | sort | head -300 | xargs zcat | tr 'a-z' '\240-\257\340-\351' >sample.cp866
  fi
  grep -v '^\.\\"' sample.cp866 >sample-body.cp866 || true
  : >text-lf.cp866
  while (($(stat -c %s text-lf.cp866) < 256 * mib)); do cat sample-body.cp866 sample-body.cp866 sample-body.cp866 sample-body.cp866 >>text-lf.cp866; done
  truncate -s $((256 * mib)) text-lf.cp866
  sed 's/$/\r/' text-lf.cp866 >text-crlf.cp866
  rm -f sample.cp866 sample-body.cp866
fi
[[ -f big.bin ]] || cat random.bin random.bin random.bin random.bin >big.bin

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

# --- timings ----------------------------------------------------------------
declare -A median user system
# compare ROUND JOB INPUT SETTINGS RUNS PEER-NAME PEER-COMMAND ...: each
# peer command reads $in and writes $out; the last peer does the same job
# as quillix, and their outputs are compared once before the timing.
compare() {
  local round=$1 job=$2 input=$3 set=$4 count=$5
  shift 5
  local pin="taskset -c ${round_cpus[$round]}"
  local csv="$job-$round.csv"
  local args=(--warmup 1 --runs "$count" --export-csv "$csv" --style basic)
  # Each run starts with no output file and nothing waiting to be written
  # back, whatever the run before it left.
  args+=(--prepare "rm -f $work/out-$job-*; sync")
  args+=(-n quillix "cd $work/set-$set && $pin $quillix ../$input ../out-$job-quillix")
  [[ -z $baseline ]] || args+=(-n baseline "cd $work/set-$set && $pin $baseline ../$input ../out-$job-baseline")
  local peers=("$@")
  while (($#)); do
    args+=(-n "$1" "$pin $2 <$work/$input >$work/out-$job-$1")
    shift 2
  done
  echo
  echo "=== $job, $round (CPUs ${round_cpus[$round]})"
  if [[ $round == all ]]; then
    (cd "$work/set-$set" && "$quillix" "../$input" "../out-$job-check" >/dev/null)
    local peer=${peers[-1]}
    sh -c "$peer <$work/$input >$work/out-$job-peer"
    cmp -s "$work/out-$job-check" "$work/out-$job-peer" && echo "outputs identical" ||
      echo "warning: quillix and ${peers[-2]} differ: $(cmp "$work/out-$job-check" "$work/out-$job-peer" 2>&1 | head -1)"
    rm -f "$work/out-$job-check" "$work/out-$job-peer"
  fi
  hyperfine "${args[@]}" | grep -E '^(Benchmark|  Time)' || true
  # command,mean,stddev,median,user,system,min,max
  while IFS=, read -r name _ _ med usr sys _; do
    median[$round/$job/$name]=$med
    user[$round/$job/$name]=$usr
    system[$round/$job/$name]=$sys
  done < <(tail -n +2 "$csv")
  rm -f "$work"/out-"$job"-*
}

declare -A round_cpus=([all]=$cpus [two]=$first_cpu,$second_cpu [one]=$first_cpu)
rounds=(all two one)
for round in "${rounds[@]}"; do
  compare "$round" identity random.bin identity "$runs" cat "cat"
  compare "$round" swap random.bin swap "$runs" cat "cat" tr "tr '\\200-\\377' '\\300-\\377\\200-\\277'"
  compare "$round" delete-cr text-crlf.cp866 delete-cr "$runs" cat "cat" tr "tr -d '\\r'"
  compare "$round" cp866-utf8 text-lf.cp866 cp866-utf8 "$runs" cat "cat" iconv "iconv -f CP866 -t UTF-8"
  # sed takes some 20 s a run here: fewer runs.
  compare "$round" expand4 text-lf.cp866 expand4 "$slow_runs" cat "cat" sed "sed 's/[[:print:]]/&&&&/g'"
done

echo
echo "=== start-up, no arguments"
hyperfine -N --warmup 20 --runs 300 --export-csv startup.csv --style basic -n true /bin/true -n quillix "$quillix" |
  grep -E '^(Benchmark|  Time)' || true
while IFS=, read -r name _ _ med _; do median[startup/$name]=$med; done < <(tail -n +2 startup.csv)

# An output name that begins with '/' would be taken for the switch: every
# name given to quillix here is relative to its settings directory.

# Peak resident memory on 1 GiB, for a table of each kind.
peak() {  # peak ROUND SET: quillix's maximum resident set size in KiB
  (cd "set-$2" && taskset -c "${round_cpus[$1]}" /usr/bin/time -v "$quillix" ../big.bin ../out-peak 2>&1 >/dev/null) |
    awk -F': ' '/Maximum resident set size/ {print $2}'
  rm -f "$work/out-peak"
}

# --- summary ----------------------------------------------------------------
ratio() { awk -v a="${median[$1]}" -v b="${median[$2]}" 'BEGIN {printf "%.3f", a / b}'; }
ms() { awk -v a="${median[$1]}" 'BEGIN {printf "%.1f", a * 1000}'; }
cpu() { awk -v u="${user[$1]}" -v s="${system[$1]}" 'BEGIN {printf "%.0f + %.0f", u * 1000, s * 1000}'; }
row() {  # row ROUND LABEL JOB PEER TARGET
  local key=$1/$3
  printf '%-28s %10s %10s %7s %-9s %12s %12s' "$2" "$(ms "$key/quillix")" "$(ms "$key/$4")" \
    "$(ratio "$key/quillix" "$key/$4")" "$5" "$(cpu "$key/quillix")" "$(cpu "$key/$4")"
  [[ -z $baseline ]] || printf ' %9s' "$(ratio "$key/quillix" "$key/baseline")"
  echo
}
for round in "${rounds[@]}"; do
  echo
  echo "=== summary, $round (CPUs ${round_cpus[$round]}): median wall times ($runs runs each, $slow_runs against sed),"
  echo "    mean user + system CPU ms, inputs of 256 MiB in the page cache"
  printf '%-28s %10s %10s %7s %-9s %12s %12s' job "quillix ms" "peer ms" ratio target "quillix cpu" "peer cpu"
  [[ -z $baseline ]] || printf ' %9s' "/baseline"
  echo
  row "$round" "identity vs cat" identity cat "<= 1.03"
  row "$round" "swap 128..255 vs cat" swap cat "<= 1.05"
  row "$round" "swap 128..255 vs tr" swap tr "<= 0.333"
  row "$round" "delete CR vs cat" delete-cr cat "<= 1.05"
  row "$round" "delete CR vs tr -d" delete-cr tr "<= 0.15"
  row "$round" "CP866 to UTF-8 vs cat" cp866-utf8 cat ""
  row "$round" "CP866 to UTF-8 vs iconv" cp866-utf8 iconv "<= 0.11"
  row "$round" "printable to four vs sed" expand4 sed "<= 0.02"
done
echo
echo "Targets: on all CPUs; on two, delete CR <= 1.15 of cat; on one, no job slower than the plain loop."
printf '%-28s %10s %10s %7s  %s\n' "start-up vs /bin/true" "$(ms startup/quillix)" "$(ms startup/true)" \
  "$(ratio startup/quillix startup/true)" "<= 1.2"
echo
echo "peak resident memory on a 1 GiB input, KiB (target <= 8192):"
printf '  %-12s %8s %8s\n' "" "${rounds[0]}" "${rounds[2]}"
for set in identity swap delete-cr cp866-utf8 expand4; do
  printf '  %-12s %8s %8s\n' "$set" "$(peak all "$set")" "$(peak one "$set")"
done
