#!/usr/bin/env bash
# quillix-dat stats against a run of quillix over the same file and table:
# a dry run reads the file in blocks, as a run does, and writes nothing, so
# it should cost about what a run costs, or less, in fixed memory.
#   bench/stats.sh [BUILD_DIR]   (default build/release; BENCH_DIR for the files)
# Needs hyperfine, like bench/run.sh, whose inputs and settings files it
# reuses when BENCH_DIR holds them.
set -euo pipefail
build=$(realpath "${1:-build/release}")
work=${BENCH_DIR:-/tmp/quillix-bench}
mkdir -p "$work"
cd "$work"
mib=$((1024 * 1024))
[[ -f random.bin ]] || head -c $((256 * mib)) /dev/urandom >random.bin
# yes ends by SIGPIPE once head has its bytes: not a failure.
[[ -f text-crlf.txt ]] || { yes 'A line of text with CR LF line ends, and a tab	here.' || true; } |
  head -c $((256 * mib)) | sed 's/$/\r/' >text-crlf.txt
mkdir -p stats-cp866 stats-crlf
{
  printf 'CP866 to UTF-8\n=|\n'
  for ((b = 128; b < 256; ++b)); do
    byte=$(printf "\\$(printf %o $b)")
    printf '%s|%s|\n' "$byte" "$(printf '%s' "$byte" | iconv -f CP866 -t UTF-8)"
  done
} >stats-cp866/quillix0.dat
printf 'Delete CR\n=|\n\r||\n' >stats-crlf/quillix0.dat

for job in "cp866 random.bin" "crlf text-crlf.txt"; do
  set -- $job
  echo "=== $1 on $2 ($(($(stat -c %s "$2") / mib)) MiB)"
  hyperfine -N --warmup 1 --runs "${RUNS:-10}" --prepare "rm -f $work/out.bin" \
    -n run "sh -c 'cd $work/stats-$1 && $build/quillix ../$2 ../out.bin'" \
    -n stats "sh -c 'cd $work/stats-$1 && $build/quillix-dat stats ../$2'" | grep -E '^(Benchmark|  Time)'
  for what in run stats; do
    if [[ $what == run ]]; then command=("$build/quillix" "../$2" ../out.bin); else command=("$build/quillix-dat" stats "../$2"); fi
    rss=$(cd "stats-$1" && /usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null | tail -1)
    echo "$what: peak RSS ${rss} KiB"
  done
  rm -f out.bin
done
