#!/usr/bin/env bash
# quillix-dat filter against the jobs it stands in for: `filter <FILE >NEW`
# against quillix FILE NEW (the same table, the same data path), and, for a
# table that changes bytes one for one, `cat FILE | filter | cat >/dev/null`
# against `cat FILE | cat | cat >/dev/null` (the same hops through pipes);
# also a deleting and an expanding table through pipes, and peak memory.
#   bench/filter.sh [BUILD_DIR]   (default build/release)
# CPUS (default 3) is the number of CPUs the runs are held to (taskset);
# BENCH_DIR (default /tmp/quillix-bench) holds the files; RUNS the runs of
# each command; SIZE_MIB (256) the input's size. Needs taskset and GNU time.
set -euo pipefail
build=$(realpath "${1:-build/release}")
work=${BENCH_DIR:-/tmp/quillix-bench}/filter
cpus=${CPUS:-3}
runs=${RUNS:-15}
mib=$((1024 * 1024))
size=$((${SIZE_MIB:-256} * mib))
mkdir -p "$work"
cd "$work"
held="taskset -c 0-$((cpus - 1))"

# Text with the upper half in use (bytes 128..255 here and there) and CR LF
# line ends; rewritten by cat once made, as bench/run.sh explains.
if [[ ! -f text.bin || $(stat -c %s text.bin) != "$size" ]]; then
  { yes $'A line of text, with bytes \x80\xa0\xe4\xfe in the upper half, and CR LF.\r' || true; } |
    head -c "$size" >text.tmp
  cat text.tmp >text.bin
  rm text.tmp
fi
# One for one: 128..191 and 192..255 change places.
{
  printf 'Swap the halves of the upper half\n=|\n'
  for ((b = 128; b < 256; ++b)); do
    printf "\\$(printf %o "$b")|\\$(printf %o $((b < 192 ? b + 64 : b - 64)))|\n"
  done
} >quillix1.dat
printf 'Delete CR\n=|\n\r||\n' >quillix2.dat
# Each upper-half byte becomes two (as a recoding to UTF-8 does).
{
  printf 'Upper half to two bytes\n=|\n'
  for ((b = 128; b < 256; ++b)); do
    printf "\\$(printf %o "$b")|\\$(printf %o $((192 + (b >> 6))))\\$(printf %o $((128 + (b & 63))))|\n"
  done
} >quillix3.dat

# bench NAME COMMAND NAME COMMAND...: the commands in turn, run after run
# (so that a burst of other work hits them alike), each after $prepare and
# after a warm-up round; each one's median wall time with min and max, and
# its median's ratio to the first one's.
bench() {
  local names=() commands=() times=() r i t0 t1
  while (($#)); do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  for ((r = 0; r <= runs; ++r)); do
    for i in "${!commands[@]}"; do
      eval "$prepare"
      t0=$EPOCHREALTIME
      eval "${commands[$i]}"
      t1=$EPOCHREALTIME
      ((r == 0)) || times[$i]+="$(((${t1/./} - ${t0/./}))) "
    done
  done
  local first=""
  for i in "${!commands[@]}"; do
    read -r median low high < <(tr ' ' '\n' <<<"${times[$i]}" | grep . | sort -n |
      awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }')
    first=${first:-$median}
    awk -v n="${names[$i]}" -v m="$median" -v l="$low" -v h="$high" -v f="$first" \
      'BEGIN { printf "  %-22s median %6.1f ms (min %.1f, max %.1f), %.2f of the first\n", n, m / 1000, l / 1000, h / 1000, m / f }'
  done
}

echo "=== file to file, $cpus CPUs, $((size / mib)) MiB"
for digit in 1 2 3; do
  echo "/$digit: $(sed -n 1p "quillix$digit.dat")"
  # Each run writes a new file, and pays for nothing the run before left.
  prepare="rm -f new.bin; sync"
  bench quillix "$held $build/quillix text.bin new.bin /$digit >/dev/null" \
    filter "$held $build/quillix-dat filter /$digit <text.bin >new.bin"
done
echo "=== through pipes, $cpus CPUs, $((size / mib)) MiB"
prepare=":"
bench "cat | cat | cat" "$held sh -c 'cat text.bin | cat | cat >/dev/null'" \
  "cat | filter /1 | cat" "$held sh -c 'cat text.bin | $build/quillix-dat filter /1 | cat >/dev/null'" \
  "cat | filter /2 | cat" "$held sh -c 'cat text.bin | $build/quillix-dat filter /2 | cat >/dev/null'" \
  "cat | filter /3 | cat" "$held sh -c 'cat text.bin | $build/quillix-dat filter /3 | cat >/dev/null'"
echo "=== memory (peak RSS)"
for digit in 1 3; do
  rss=$(cat text.bin | /usr/bin/time -f %M "$build/quillix-dat" filter /$digit 2>&1 >/dev/null | tail -1)
  echo "cat | filter /$digit: ${rss} KiB"
  rss=$(/usr/bin/time -f %M "$build/quillix-dat" filter /$digit <text.bin 2>&1 >new.bin | tail -1)
  echo "filter /$digit <file >new: ${rss} KiB"
done
rm -f new.bin
