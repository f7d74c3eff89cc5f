#!/usr/bin/env bash
# Compares quillix with the tools a user would otherwise reach for, on the
# same inputs in the same run, and prints the ratios of their median wall
# times against the targets, then quillix's peak memory on a 1 GiB input and
# its start-up time against /bin/true.
#
#   bench/run.sh                 # quillix from build/release
#   QUILLIX=/path/to/quillix RUNS=20 SLOW_RUNS=5 BENCH_DIR=/tmp/b bench/run.sh
#
# RUNS is the number of timed runs of each command (10), SLOW_RUNS that of
# the expansion against sed (3), which takes minutes.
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
declare -A median
# time_pair JOB INPUT "QUILLIX SETTINGS" "PEER NAME" "PEER COMMAND (reads \$in, writes \$out)" ...
compare() {
  local job=$1 input=$2 set=$3 count=$4
  shift 4
  local args=(--warmup 1 --runs "$count" --export-csv "$job.csv" --style basic)
  # Each run starts with no output file and nothing waiting to be written
  # back, whatever the run before it left.
  args+=(--prepare "rm -f $work/out-$job-*; sync" -n quillix "cd $work/set-$set && $quillix ../$input ../out-$job-quillix")
  local peers=("$@")
  while (($#)); do
    args+=(-n "$1" "$2 <$work/$input >$work/out-$job-$1")
    shift 2
  done
  echo
  echo "=== $job"
  # The same bytes out of quillix and the last peer (the one doing the same
  # job), checked once before the timing.
  (cd "$work/set-$set" && "$quillix" "../$input" "../out-$job-check" >/dev/null)
  local peer=${peers[-1]}
  sh -c "$peer <$work/$input >$work/out-$job-peer"
  cmp -s "$work/out-$job-check" "$work/out-$job-peer" && echo "outputs identical" ||
    echo "warning: quillix and ${peers[-2]} differ: $(cmp "$work/out-$job-check" "$work/out-$job-peer" 2>&1 | head -1)"
  rm -f "$work/out-$job-check" "$work/out-$job-peer"
  hyperfine "${args[@]}" | grep -E '^(Benchmark|  Time)' || true
  while IFS=, read -r name _ _ med _; do
    median[$job/$name]=$med
  done < <(tail -n +2 "$job.csv")
  rm -f "$work"/out-"$job"-*
}

compare identity random.bin identity "$runs" cat "cat"
compare swap random.bin swap "$runs" cat "cat" tr "tr '\\200-\\377' '\\300-\\377\\200-\\277'"
compare delete-cr text-crlf.cp866 delete-cr "$runs" tr "tr -d '\\r'"
compare cp866-utf8 text-lf.cp866 cp866-utf8 "$runs" iconv "iconv -f CP866 -t UTF-8"
# sed takes some 20 s a run here: fewer runs.
compare expand4 text-lf.cp866 expand4 "$slow_runs" sed "sed 's/[[:print:]]/&&&&/g'"

echo
echo "=== start-up, no arguments"
hyperfine -N --warmup 20 --runs 300 --export-csv startup.csv --style basic -n true /bin/true -n quillix "$quillix" |
  grep -E '^(Benchmark|  Time)' || true
while IFS=, read -r name _ _ med _; do median[startup/$name]=$med; done < <(tail -n +2 startup.csv)

# An output name that begins with '/' would be taken for the switch: every
# name given to quillix here is relative to its settings directory.

# Peak resident memory on 1 GiB, for a table of each kind.
peak() {  # peak SET: quillix's maximum resident set size in KiB
  (cd "set-$1" && /usr/bin/time -v "$quillix" ../big.bin ../out-peak 2>&1 >/dev/null) |
    awk -F': ' '/Maximum resident set size/ {print $2}'
  rm -f "$work/out-peak"
}

# --- summary ----------------------------------------------------------------
ratio() { awk -v a="${median[$1]}" -v b="${median[$2]}" 'BEGIN {printf "%.3f", a / b}'; }
ms() { awk -v a="${median[$1]}" 'BEGIN {printf "%.1f", a * 1000}'; }
echo
echo "=== summary: median wall times ($runs runs each, $slow_runs against sed), inputs of 256 MiB in the page cache"
printf '%-34s %12s %12s %9s  %s\n' job "quillix ms" "peer ms" ratio target
row() {  # row LABEL JOB PEER TARGET
  printf '%-34s %12s %12s %9s  %s\n' "$1" "$(ms "$2/quillix")" "$(ms "$2/$3")" "$(ratio "$2/quillix" "$2/$3")" "$4"
}
row "identity vs cat" identity cat "<= 1.03"
row "swap 128..255 vs cat" swap cat "<= 1.5"
row "swap 128..255 vs tr" swap tr "<= 0.333"
row "delete CR vs tr -d" delete-cr tr "<= 0.2"
row "CP866 to UTF-8 vs iconv" cp866-utf8 iconv "<= 0.167"
row "printable to four vs sed" expand4 sed "<= 0.333"
row "start-up vs /bin/true" startup true "<= 1.5"
echo
echo "peak resident memory on a 1 GiB input (target <= 8192 KiB):"
for set in identity swap delete-cr cp866-utf8 expand4; do
  printf '  %-12s %6s KiB\n' "$set" "$(peak "$set")"
done
