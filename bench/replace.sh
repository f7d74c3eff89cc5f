#!/usr/bin/env bash
# What writing the output aside and renaming it costs: two builds of quillix
# timed in alternation on one input, into a new output and over an existing
# one, on all the CPUs, on two and on one; prints each one's median wall time
# in ms and their ratio.
#
#   bench/replace.sh NEW OLD [RUNS] [MIB]    # 11 runs of 256 MiB by default
set -euo pipefail
export LC_ALL=C
new=$(realpath "$1")
old=$(realpath "$2")
runs=${3:-11}
mib=${4:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A table that changes half the bytes, so that the transcoder does the work.
printf '=|\n' >"$work/quillix1.dat"
for b in $(seq 128 255); do printf '\\x%02x|\\x%02x|\n' "$b" $((b - 128)); done |
  while IFS= read -r line; do printf "$line\n"; done >>"$work/quillix1.dat"
head -c $((mib << 20)) /dev/urandom >"$work/in"
cpus=$(taskset -cp $$ | sed 's/.*: //')
first=$(echo "$cpus" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }' | sed -n 1p)
second=$(echo "$cpus" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }' | sed -n 2p)

# once PROGRAM OUTPUT-KIND CPUS: the wall time of one run in microseconds
once() {
  rm -f "$work/out"
  [[ $2 == existing ]] && head -c 4096 /dev/zero >"$work/out"
  sync
  local start end
  start=$(date +%s%N)
  (cd "$work" && taskset -c "$3" "$1" in out /1 >/dev/null)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-9s %-10s %10s %10s %7s\n' output cpus "new ms" "old ms" new/old
for set_cpus in "$cpus" "$first,$second" "$first"; do
  for kind in new existing; do
    : >"$work/times-new" && : >"$work/times-old"
    for ((run = 0; run <= runs; ++run)); do
      a=$(once "$new" "$kind" "$set_cpus")
      b=$(once "$old" "$kind" "$set_cpus")
      # The first pair warms the caches up.
      ((run == 0)) || { echo "$a" >>"$work/times-new"; echo "$b" >>"$work/times-old"; }
    done
    a=$(median <"$work/times-new")
    b=$(median <"$work/times-old")
    awk -v k="$kind" -v c="$set_cpus" -v a="$a" -v b="$b" \
      'BEGIN { printf "%-9s %-10s %10.1f %10.1f %7.3f\n", k, c, a / 1000, b / 1000, a / b }'
  done
done
