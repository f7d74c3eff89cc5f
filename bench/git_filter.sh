#!/usr/bin/env bash
# A checkout of 10,000 small CP437 text files (0.5-4 KiB, in 100
# directories) into a UTF-8 working tree: through quillix-dat git-filter
# (git's filter process, one process for the checkout) against the
# per-file filters (filter.cp437.smudge: one quillix-dat filter a file, and
# cat a file for the cost of the process alone) and against no filter; then
# git add of the whole tree back (the clean) through git-filter against
# quillix-dat filter --undo a file and against no filter; and git-filter's
# peak memory, over the 10,000 files and over one 64 MiB file.
#   bench/git_filter.sh [BUILD_DIR]   (default build/release)
# CPUS (default 2: git and the filter) is the number of CPUs the runs are
# held to (taskset); BENCH_DIR (default /tmp/quillix-bench) holds the
# files; RUNS the runs of each job. Needs hyperfine and git.
set -euo pipefail
source=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-build/release}")
work=${BENCH_DIR:-/tmp/quillix-bench}/git-filter
cpus=${CPUS:-2}
runs=${RUNS:-5}
mkdir -p "$work"
cd "$work"
held="taskset -c 0-$((cpus - 1))"
table=$source/examples/cp437-to-utf8.dat
dat=$build/quillix-dat
# git with no configuration but the repository's own.
export HOME=$work GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@localhost \
  GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@localhost
process="-c filter.cp437.process='$dat git-filter --table $table' -c filter.cp437.required=true"

# The repository, made once: CP437 text (accents, box drawing, CR LF),
# sizes drawn from a fixed seed.
if [[ ! -f origin.done ]]; then
  rm -rf origin
  mkdir origin
  awk 'BEGIN {
    srand(437);
    line = "Caf\202 cr\212me, \311\315\315\315\273 \263 na\213ve \341 \234 5 \370C, the DOS text of old.\r\n";
    for (d = 0; d < 100; ++d) {
      dir = sprintf("origin/d%02d", d);
      system("mkdir -p " dir);
      for (f = 0; f < 100; ++f) {
        name = sprintf("%s/f%02d.txt", dir, f);
        size = 512 + int(rand() * 3584);
        text = "";
        while (length(text) < size) text = text line;
        printf "%s", substr(text, 1, size) > name;
        close(name);
      }
    }
  }'
  echo '*.txt filter=cp437' >origin/.gitattributes
  git -C origin init -q && git -C origin add . && git -C origin commit -qm cp437
  touch origin.done
fi
[[ -f big.txt ]] || awk 'BEGIN { line = "Caf\202 \311\315\315\273 and more DOS text, line after line.\r\n";
  while (n < 64 * 1024 * 1024) { printf "%s", line; n += length(line) } }' >big.txt

bench() { hyperfine --warmup 1 --runs "$runs" "$@" | grep -E '^(Benchmark|  Time|  Range)'; }

fresh="rm -rf clone && git clone -q -n origin clone"
echo "=== checkout of 10,000 files, $cpus CPUs"
jobs=(-n "no filter" "$held git -C clone reset -q --hard"
  -n "git-filter" "$held git -C clone $process reset -q --hard"
  -n "per-file cat" "$held git -C clone -c filter.cp437.smudge=cat reset -q --hard")
# The per-file filter of quillix-dat itself, where this build has it.
if "$dat" filter --help >/dev/null 2>&1; then
  jobs+=(-n "per-file quillix-dat filter"
    "$held git -C clone -c filter.cp437.smudge='$dat filter --table $table' -c filter.cp437.required=true reset -q --hard")
fi
bench --prepare "$fresh" "${jobs[@]}"

echo "=== git add of the 10,000 files (their clean), $cpus CPUs"
# The working tree that git-filter checked out.
eval "$fresh && git -C clone $process reset -q --hard"
# A new index each run, so that every file is read and cleaned again.
jobs=(-n "no filter" "$held git -C clone add -A"
  -n "git-filter" "$held git -C clone $process add -A")
if "$dat" filter --help 2>/dev/null | grep -q -- --undo; then
  jobs+=(-n "per-file quillix-dat filter --undo"
    "$held git -C clone -c filter.cp437.clean='$dat filter --undo --table $table' -c filter.cp437.required=true add -A")
fi
bench --prepare "rm -f clone/.git/index" "${jobs[@]}"

echo "=== memory (peak RSS of git-filter)"
rm -rf clone && git clone -q -n origin clone
git -C clone -c "filter.cp437.process=/usr/bin/time -o $work/rss -f %M $dat git-filter --table $table" reset -q --hard
echo "git-filter, a checkout of 10,000 files: $(cat rss) KiB"
rm -f clone/.git/index
git -C clone -c "filter.cp437.process=/usr/bin/time -o $work/rss -f %M $dat git-filter --table $table" add -A
echo "git-filter, git add of 10,000 files: $(cat rss) KiB"
rm -rf one && mkdir one && cp big.txt one/ && echo '*.txt filter=cp437' >one/.gitattributes
git -C one init -q && git -C one add . && git -C one commit -qm big && rm one/big.txt
git -C one -c "filter.cp437.process=/usr/bin/time -o $work/rss -f %M $dat git-filter --table $table" checkout -q -- big.txt
echo "git-filter, a checkout of one 64 MiB file: $(cat rss) KiB"
git -C one -c "filter.cp437.process=/usr/bin/time -o $work/rss -f %M $dat git-filter --table $table" add --renormalize big.txt
echo "git-filter, git add of that file ($(wc -c <one/big.txt) bytes of UTF-8): $(cat rss) KiB"
cmp -s big.txt <(git -C one cat-file -p :big.txt) || echo "the 64 MiB file did not come back"
rm -rf clone one
