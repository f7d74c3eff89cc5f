#!/usr/bin/env bash
# quillix-dat convert on a tree of 10,000 files of 0-64 KiB in 500
# directories (CR LF text, in the page cache), against dos2unix batched
# under xargs -P on the same CPUs and against the manual's xargs recipe
# (QUILLIX.DOC 10.10: examples/quillix-into.sh, one quillix a file); and on
# one 256 MiB file against quillix itself. The table deletes CR, as dos2unix does.
#   bench/convert.sh [BUILD_DIR]   (default build/release)
# CPUS (default 5) is the number of CPUs the runs are held to (taskset);
# BENCH_DIR (default /tmp/quillix-bench) holds the files; RUNS the runs of
# each job. Needs hyperfine, dos2unix and python3 (bash .ci/install-packages).
set -euo pipefail
source=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-build/release}")
work=${BENCH_DIR:-/tmp/quillix-bench}/convert
cpus=${CPUS:-5}
runs=${RUNS:-10}
mkdir -p "$work"
cd "$work"
held=(taskset -c "0-$((cpus - 1))")
one=(taskset -c 0)
printf 'Delete CR\n=|\n\r||\n' >quillix1.dat

# The tree, made once: sizes drawn from a fixed seed.
if [[ ! -f tree.done ]]; then
  rm -rf tree
  awk 'BEGIN {
    srand(20);
    line = "A line of text with CR LF line ends, and some more words here.\r\n";
    for (d = 0; d < 500; ++d) {
      dir = sprintf("tree/d%03d", d);
      system("mkdir -p " dir);
      for (f = 0; f < 20; ++f) {
        name = sprintf("%s/f%02d.txt", dir, f);
        size = int(rand() * 65536);
        text = "";
        while (length(text) < size) text = text line;
        printf "%s", substr(text, 1, size) > name;
        close(name);
      }
    }
  }'
  touch tree.done
fi
[[ -f big.txt ]] || { yes 'A line of text with CR LF line ends, and a tab	here.' || true; } |
  head -c $((256 * 1024 * 1024)) | sed 's/$/\r/' >big.txt
# dos2unix -n is given its pairs, 2,000 a process, into a tree whose
# directories are made beforehand (not timed): it makes none itself.
find tree -type f | sort | awk '{ out = $0; sub(/^tree/, "d2u", out); print $0; print out }' | tr '\n' '\0' >pairs
find tree -type d | sed 's/^tree/d2u/' >dirs
cp "$source/examples/quillix-into.sh" .
export QUILLIX=$build/quillix

# hyperfine's lines, and each command's median (the mean moves with one
# burst of other work on a shared machine).
bench() {
  hyperfine --warmup "${warmup:-1}" --runs "${times:-$runs}" --export-json times.json "$@" |
    grep -E '^(Benchmark|  Time|  Range)'
  python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]: print("  median %-16s %8.1f ms" % (r["command"], r["median"] * 1000))' times.json
  rm -f times.json
}

echo "=== 10,000 files into a new tree, $cpus CPUs"
bench --prepare "rm -rf new d2u && xargs -a dirs mkdir -p" \
  -n convert "${held[*]} $build/quillix-dat convert /1 --into new tree" \
  -n "dos2unix -n" "${held[*]} xargs -0 -n 4000 -P $cpus dos2unix -q -n <pairs"
echo "=== 10,000 files in place, $cpus CPUs"
bench --prepare "rm -rf place && cp -a tree place" \
  -n convert "${held[*]} $build/quillix-dat convert /1 --in-place place" \
  -n dos2unix "find place -type f -print0 | ${held[*]} xargs -0 -n 2000 -P $cpus dos2unix -q"
echo "=== 10,000 files into a new tree, one CPU"
bench --prepare "rm -rf new d2u && xargs -a dirs mkdir -p" \
  -n "convert --jobs 1" "${one[*]} $build/quillix-dat convert /1 --jobs 1 --into new tree" \
  -n "dos2unix -n" "${one[*]} xargs -0 -n 40000 dos2unix -q -n <pairs"
echo "=== 10,000 files in place, one CPU"
bench --prepare "rm -rf place && cp -a tree place" \
  -n "convert --jobs 1" "${one[*]} $build/quillix-dat convert /1 --jobs 1 --in-place place" \
  -n dos2unix "find place -type f -print0 | ${one[*]} xargs -0 -n 40000 dos2unix -q"
echo "=== the manual's recipe, $cpus CPUs (one run: it is slow)"
warmup=0 times=1 bench --prepare "rm -rf new" \
  -n recipe "find tree -type f -print0 | ${held[*]} xargs -0 -r -n 1 -P $cpus ./quillix-into.sh tree new /1"
echo "=== one 256 MiB file"
bench --prepare "rm -rf new big.out" \
  -n quillix "${held[*]} $build/quillix big.txt big.out /1" \
  -n convert "${held[*]} $build/quillix-dat convert /1 --into new big.txt"
echo "=== memory (peak RSS)"
rm -rf new
for jobs in 1 "$cpus"; do
  rss=$(/usr/bin/time -f %M "${held[@]}" "$build/quillix-dat" convert /1 --jobs "$jobs" --into new tree 2>&1 >/dev/null | tail -1)
  echo "convert --jobs $jobs, 10,000 files: ${rss} KiB"
  rm -rf new
done
rss=$(/usr/bin/time -f %M "${held[@]}" "$build/quillix-dat" convert /1 --into new big.txt 2>&1 >/dev/null | tail -1)
echo "convert, one 256 MiB file: ${rss} KiB"
rm -rf new d2u place big.out
