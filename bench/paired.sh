#!/usr/bin/env bash
# Times two builds of quillix in alternation, run after run, on the inputs
# and settings that bench/run.sh made, so that a burst of other work on the
# machine hits both alike; prints each one's median wall time in ms and
# their ratio, for each job and each set of CPUs.
#
#   bench/paired.sh NEW OLD [RUNS]      # BENCH_DIR as for run.sh; BENCH_CPUS too
set -euo pipefail
export LC_ALL=C
new=$(realpath "$1")
old=$(realpath "$2")
runs=${3:-11}
work=${BENCH_DIR:?BENCH_DIR: the directory of bench/run.sh\'s inputs}
cpus=${BENCH_CPUS:-$(taskset -cp $$ | sed 's/.*: //')}
cpu_list=$(echo "$cpus" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }')
first=$(sed -n 1p <<<"$cpu_list")
second=$(sed -n 2p <<<"$cpu_list")
jobs=(identity:random.bin swap:random.bin delete-cr:text-crlf.cp866 cp866-utf8:text-lf.cp866 expand4:text-lf.cp866)

# once PROGRAM SET INPUT CPUS: the wall time of one run in microseconds
once() {
  rm -f "$work/out-paired"
  sync
  local start end
  start=$(date +%s%N)
  (cd "$work/set-$2" && taskset -c "$4" "$1" "../$3" ../out-paired >/dev/null)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-12s %-10s %10s %10s %7s\n' job cpus "new ms" "old ms" new/old
for set_cpus in "$cpus" "$first,$second" "$first"; do
  for job in "${jobs[@]}"; do
    set=${job%%:*}
    input=${job#*:}
    : >"$work/paired-new" && : >"$work/paired-old"
    for ((run = 0; run <= runs; ++run)); do
      a=$(once "$new" "$set" "$input" "$set_cpus")
      b=$(once "$old" "$set" "$input" "$set_cpus")
      # The first pair warms the caches up.
      ((run == 0)) || { echo "$a" >>"$work/paired-new"; echo "$b" >>"$work/paired-old"; }
    done
    a=$(median <"$work/paired-new")
    b=$(median <"$work/paired-old")
    awk -v j="$set" -v c="$set_cpus" -v a="$a" -v b="$b" 'BEGIN { printf "%-12s %-10s %10.1f %10.1f %7.3f\n", j, c, a / 1000, b / 1000, a / b }'
  done
done
rm -f "$work/out-paired" "$work/paired-new" "$work/paired-old"
