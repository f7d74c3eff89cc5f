#!/usr/bin/env bash
# Times the undo of CP437 to UTF-8 (examples/cp437-to-utf8.dat) against
# iconv -f UTF-8 -t CP437 on one CPU, with hyperfine, on two UTF-8 inputs of
# 128 MiB in the page cache:
#   text.utf8    the man pages of Western European languages, recoded to
#                CP437 by iconv -c (what it cannot take dropped) and back,
#                repeated to the size: ASCII but for about one character in
#                two hundred;
#   random.utf8  random CP437 bytes in UTF-8: half the characters two or
#                three bytes long.
# Each run writes a new output file (the last one removed before it), and
# the floor is cat of the input into a new file. build/bench/undo_file
# (substitution/undo_file_bench.cpp) is the undo through a plain read and
# write loop of 256 KiB blocks.
#
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
#     -DQUILLIX_BUILD_BENCHMARKS=ON -DQUILLIX_BUILD_TESTS=OFF
#   cmake --build build/bench && bench/undo.sh
#   BENCH_DIR=/tmp/u BENCH_CPU=3 RUNS=10 bench/undo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BENCH_DIR:-$(mktemp -d)}"
cpu="${BENCH_CPU:-0}"
runs="${RUNS:-10}"
table="$PWD/examples/cp437-to-utf8.dat"
undo="$PWD/build/bench/undo_file"
size=$((128 * 1024 * 1024))
mkdir -p "$dir"

# The first $size bytes of standard input, less the line cut by the end.
whole_lines() { head -c "$size" | sed '$d'; }

if [[ ! -s "$dir/text.utf8" ]]; then
  for language in de fr es da fi sv it nl pt; do
    for page in /usr/share/man/"$language"/man*/*; do zcat -f "$page"; done
  done | grep -av '^\.\\"' | { iconv -c -f UTF-8 -t CP437 || true; } | iconv -f CP437 -t UTF-8 >"$dir/pages.utf8"
  copies=$((size / $(stat -c %s "$dir/pages.utf8") + 1))
  # The writers meet a closed pipe once head has its bytes.
  (
    set +o pipefail
    for ((copy = 0; copy < copies; ++copy)); do cat "$dir/pages.utf8"; done 2>/dev/null | whole_lines >"$dir/made"
  )
  cat "$dir/made" >"$dir/text.utf8"
fi
if [[ ! -s "$dir/random.utf8" ]]; then
  (
    set +o pipefail
    head -c "$((size * 2 / 3))" /dev/urandom | iconv -f CP437 -t UTF-8 2>/dev/null | whole_lines >"$dir/made"
  )
  cat "$dir/made" >"$dir/random.utf8"
fi
rm -f "$dir/made" "$dir/pages.utf8"

for input in text random; do
  in="$dir/$input.utf8"
  out="$dir/out"
  "$undo" "$table" "$in" "$out"
  iconv -f UTF-8 -t CP437 "$in" | cmp - "$out"
  printf '\n--- %s: %s bytes\n' "$input" "$(stat -c %s "$in")"
  hyperfine -w 2 -r "$runs" --prepare "rm -f $out" \
    -n "iconv" "taskset -c $cpu iconv -f UTF-8 -t CP437 -o $out $in" \
    -n "undo" "taskset -c $cpu $undo $table $in $out" \
    -n "floor (cat)" "taskset -c $cpu cat $in > $out"
done
