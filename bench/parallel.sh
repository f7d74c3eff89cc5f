#!/usr/bin/env bash
# The manual's recipes for many machines (QUILLIX.DOC 10.10), timed on the
# two ssh hosts that tests/toolkit/hosts.sh makes in network namespaces of
# this machine: files/s on one host against two hosts and this machine. All three are this
# machine, so this measures what spreading costs (ssh, parallel, rsync),
# not a speed-up. Needs root, sshd, parallel and rsync.
#   sudo bash bench/parallel.sh [BUILD_DIR]   (default build/release)
# FILES (default 10000) files of 0-16 KiB in 100 directories for the
# shared-storage recipe; SEPARATE_FILES (default 300) for the one without,
# which copies each file there and back.
set -uo pipefail
source_dir=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-build/release}")
files=${FILES:-10000}
separate_files=${SEPARATE_FILES:-300}
source "$source_dir/tests/toolkit/lib.sh"
source "$source_dir/tests/toolkit/hosts.sh"
hosts_missing
[[ -z $hosts_reason ]] || { echo "$hosts_reason" >&2; exit 1; }
hosts_start || exit 1
# quillix on each host, as the .deb would put it on the PATH.
for bin in "$hosts_dir/local/bin" "$hosts_dir/host1/bin" "$hosts_dir/host2/bin"; do
  ln -s "$build/quillix" "$build/quillix-dat" "$bin/"
done

manual_block "$source_dir/docs/QUILLIX.DOC" 'Without shared storage' >"$scratch/separate.sh"
manual_block "$source_dir/docs/QUILLIX.DOC" 'On shared storage' >"$scratch/shared.sh"

# tree COUNT: the tree old in the working directory, COUNT files of CR LF
# text, sizes drawn from a fixed seed.
tree() {
  rm -rf old && awk -v count="$1" 'BEGIN {
    srand(24);
    line = "A line of text with CR LF line ends, and some more words here.\r\n";
    for (f = 0; f < count; ++f) {
      dir = sprintf("old/d%02d", f % 100);
      if (f < 100) system("mkdir -p " dir);
      name = sprintf("%s/f%05d.txt", dir, f);
      size = int(rand() * 16384);
      text = "";
      while (length(text) < size) text = text line;
      printf "%s", substr(text, 1, size) > name;
      close(name);
    }
  }'
}

# timed WHAT COUNT COMMAND...: runs COMMAND on the client three times from a
# fresh new, prints the best files/s.
timed() {
  local what=$1 count=$2 best=0 i start end rate
  shift 2
  for i in 1 2 3; do
    rm -rf new
    start=$(date +%s.%N)
    on_client "$@" >/dev/null 2>"$scratch/stderr" || { echo "$what: failed: $(tail -3 "$scratch/stderr")" >&2; return; }
    end=$(date +%s.%N)
    rate=$(awk -v n="$count" -v s="$start" -v e="$end" 'BEGIN { printf "%d", n / (e - s) }')
    ((rate > best)) && best=$rate
  done
  printf '%-58s %8d files/s\n' "$what" "$best"
}

work="$scratch/work"
mkdir -p "$work" && cd "$work" || exit 1
cp "$source_dir/examples/dos-to-unix.dat" quillix1.dat
cp "$source_dir/examples/quillix-into.sh" .
echo "$(nproc) CPUs; hosts and this machine are one machine"

tree "$files"
timed "convert alone, here ($files files)" "$files" "$build/quillix-dat" convert /1 --into new old
for logins in 2/host1 2/host1,2/host2,2/:; do
  sed "s|--sshlogin [^ ]*|--sshlogin $logins|" "$scratch/shared.sh" >"$scratch/run.sh"
  timed "shared storage, --sshlogin $logins" "$files" bash "$scratch/run.sh"
done

tree "$separate_files"
for logins in 8/host1 8/host1,8/host2,:; do
  sed "s|--sshlogin [^ ]*|--sshlogin $logins|" "$scratch/separate.sh" >"$scratch/run.sh"
  timed "no shared storage, --sshlogin $logins ($separate_files files)" "$separate_files" bash "$scratch/run.sh"
done
