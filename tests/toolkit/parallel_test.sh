# The manual's recipes for spreading a tree over machines with GNU parallel
# (QUILLIX.DOC, 10.10), run as written over ssh on two hosts of the test's own (hosts.sh) and the
# local machine: without shared storage (each file copied to a host,
# converted there by quillix-into.sh, its result copied back) and on shared
# storage (quillix-dat convert fed its share of find's list). The tree has
# names with a blank and with a line end, an empty file, a file without CR
# and an unreadable one. Every output must be what quillix gives for its
# file here, every file must be converted exactly once, the unreadable one
# reported, and the status must say so. Each recipe is also run with
# host2's sshd stopped part-way (the sessions already open go on, as
# "systemctl stop ssh" leaves them): its files must then be converted by
# another host, or named as failed.
# The manual's blocks are run with the host list and the block size of the
# test (2 runs at once on each host, small blocks, so that every host gets
# work).
# Needs root (network namespaces), sshd, parallel and rsync; skipped with a
# message otherwise.
# Usage: bash parallel_test.sh QUILLIX QUILLIX_DAT EXAMPLES_DIRECTORY QUILLIX.DOC
QUILLIX=$(realpath "$1")
QUILLIX_DAT=$(realpath "$2")
examples=$(realpath "$3")
manual=$(realpath "$4")
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/hosts.sh"

# --- The recipes, from QUILLIX.DOC: the blocks of the paragraphs that
# begin "Without shared storage" and "On shared storage".

separate="$scratch/separate.sh"
shared="$scratch/shared.sh"
manual_block "$manual" 'Without shared storage' >"$separate"
manual_block "$manual" 'On shared storage' >"$shared"
for recipe in "$separate" "$shared"; do
  if [[ ! -s $recipe ]]; then
    fail "QUILLIX.DOC has no recipe for $(basename "$recipe" .sh) storage"
    finish
  fi
done

hosts_missing
if [[ -n $hosts_reason ]]; then
  echo "$hosts_reason: skipped"
  exit 77
fi

# The recipes as the test runs them: its host list and smaller blocks.
for recipe in "$separate" "$shared"; do
  grep -qE -- '--sshlogin [^ ]*host1[^ ]*host2[^ ]*:' "$recipe" ||
    fail "$(basename "$recipe"): no --sshlogin of host1, host2 and : to replace"
  sed -e 's|--sshlogin [^ ]*|--sshlogin 2/host1,2/host2,2/:|' -e 's|--block [^ ]*|--block 30|' \
    "$recipe" >"${recipe%.sh}.run"
done
grep -qF -- '--block ' "$shared" || fail "the recipe for shared storage gives no --block to replace"

# --- The hosts, and quillix installed on each.

hosts_start || {
  fail "the hosts could not be set up"
  finish
}
mkdir -p "$scratch/runs" "$scratch/lists"
# install_programs HOST BIN: quillix and quillix-dat for HOST in BIN. Each
# run leaves a file in $scratch/runs (quillix: the name it converts) or
# $scratch/lists (convert: the list it was given), named after the host.
# When $scratch/slow is there, each run takes half a second longer, so
# that jobs are left to start (also on one loaded CPU, where the other
# hosts' jobs would otherwise take them all before host2's next), and the
# first run on host2 that finds
# $scratch/stop stops host2's sshd, then waits until a connection to host2
# has been refused.
install_programs() {
  local host=$1 bin=$2 stop="
if [ -e \"$scratch/slow\" ]; then sleep 0.5; fi"
  [[ $host == host2 ]] && stop+="
if rm \"$scratch/stop\" 2>/dev/null; then
  kill -TERM \"\$(cat \"$hosts_dir/host2/sshd.pid\")\"
  i=0
  while [ \$i -lt 200 ] && ! grep -q 'Connection refused' \"$scratch/stderr\"; do sleep 0.05; i=\$((i + 1)); done
fi"
  cat >"$bin/quillix" <<EOF
#!/bin/sh
printf '%s' "\$1" >"\$(mktemp "$scratch/runs/$host.XXXXXX")"$stop
exec "$QUILLIX" "\$@"
EOF
  cat >"$bin/quillix-dat" <<EOF
#!/bin/sh
list=\$(mktemp "$scratch/lists/$host.XXXXXX") || exit 70
cat >"\$list"$stop
exec "$QUILLIX_DAT" "\$@" <"\$list"
EOF
  chmod +x "$bin/quillix" "$bin/quillix-dat"
}
install_programs local "$hosts_dir/local/bin"
for h in "${hosts[@]}"; do install_programs "$h" "$hosts_dir/$h/bin"; done

# --- The tree, and what quillix makes of each file here.

work="$scratch/work"
mkdir -p "$work/old/sub" "$work/old/a dir" "$scratch/expected"
cd "$work" || exit 1
cp "$examples/dos-to-unix.dat" quillix1.dat
cp "$examples/quillix-into.sh" .
printf 'one\r\ntwo\r\n' >old/plain.txt
printf 'a blank\r\n' >'old/with blank.txt'
printf 'a line end\r\n' >$'old/new\nline.txt'
printf 'in a dir\r\n' >'old/a dir/file'
printf 'no CR\n' >old/lf.txt
: >old/empty
for i in $(seq 10 29); do printf 'file %s\r\nline two\r\n' "$i" >"old/sub/f$i.txt"; done
printf 'secret\r\n' >old/sub/unreadable
chmod 000 old/sub/unreadable
unreadable=old/sub/unreadable
mapfile -d '' files < <(find old -type f -print0 | sort -z)
declare -A expected
for ((i = 0; i < ${#files[@]}; i++)); do
  [[ ${files[i]} == "$unreadable" ]] && continue
  expected[${files[i]}]="$scratch/expected/$i"
  quillix_with quillix1.dat "${files[i]}" "$scratch/expected/$i"
done
find old -print0 | sort -z | xargs -0 stat -c '%n %s %a %Y' >"$scratch/old.before"

# run RECIPE [stop]: runs the recipe in the work directory, its outputs in
# $scratch/stdout and $scratch/stderr; sets status. With "stop", host2's
# sshd is stopped at its first job and started again afterwards.
run() {
  rm -rf new "$scratch"/runs/* "$scratch"/lists/* "$scratch/stop" "$scratch/slow"
  : >"$scratch/stderr"
  [[ ${2:-} == stop ]] && touch "$scratch/stop" "$scratch/slow"
  # In the background, so that a signal to the test ends it at once.
  on_client bash "$1" >"$scratch/stdout" 2>"$scratch/stderr" &
  wait $!
  status=$?
  if [[ ${2:-} == stop ]]; then
    [[ -e $scratch/stop ]] && fail "$what: host2 got no job, and its sshd was never stopped"
    grep -q 'Connection refused' "$scratch/stderr" || fail "$what: no connection to the stopped host2 was refused"
    sshd_stop host2
    sshd_start host2 || fail "sshd of host2 could not be started again"
  fi
  find old -print0 | sort -z | xargs -0 stat -c '%n %s %a %Y' >"$scratch/old.after"
  same_bytes "$what: the tree old is left as it was" "$scratch/old.before" "$scratch/old.after"
  [[ -z $(find new -name '.quillix-*' 2>/dev/null) ]] || fail "$what: temporary files left in new"
}

# reports: the lines of the run's standard error, each ended by a NUL, a
# line end in a name read as such (the report of $'old/new\nline.txt'
# spans two lines).
reports() {
  awk 'BEGIN { ORS = "\0" } NR > 1 && /^line\.txt: / { line = line "\n" $0; next }
    NR > 1 { print line } { line = $0 } END { if (NR) print line }' "$scratch/stderr"
}

# check_outputs PREFIX NAMED...: every file but the unreadable one and the
# NAMED has its output at PREFIX/(its name below old) with quillix's bytes,
# and nothing else is in new.
check_outputs() {
  local prefix=$1 file output
  shift
  local -A named
  [[ -d new ]] || { fail "$what: no tree new"; return; }
  for file in "$@"; do named[$file]=1; done
  : >"$scratch/wanted"
  for file in "${!expected[@]}"; do
    [[ -n ${named[$file]:-} ]] && continue
    output=$prefix/${file#old/}
    printf '%s\0' "$output" >>"$scratch/wanted"
    if [[ -f $output ]]; then
      same_bytes "$what: $output against quillix here" "${expected[$file]}" "$output"
    else
      fail "$what: no $output"
    fi
  done
  sort -z -o "$scratch/wanted" "$scratch/wanted"
  find new -type f -print0 2>/dev/null | sort -z >"$scratch/made"
  cmp -s "$scratch/wanted" "$scratch/made" ||
    fail "$what: new holds [$(tr '\n\0' '?\n' <"$scratch/made")], not [$(tr '\n\0' '?\n' <"$scratch/wanted")]"
}

# ran_on: the hosts that ran a job, from the run's logs.
ran_on() {
  find "$scratch/runs" "$scratch/lists" -type f -printf '%f\n' | sed 's/\..*//' | sort -u | paste -sd' '
}

# --- Without shared storage: each file copied to a host and back.

# The names of the files each run of quillix was given, sorted.
converted_names() {
  local run
  for run in "$scratch"/runs/${1:-*}.*; do
    [[ -e $run ]] && { cat "$run"; printf '\0'; }
  done | sort -z
}
all_files=$(printf '%s\0' "${files[@]}" | tr '\0' '\n')

what="no shared storage"
run "$scratch/separate.run"
((status == 123)) || fail "$what: status $status, not 123 (the check names the unreadable file)"
[[ $(ran_on) == "host1 host2 local" ]] || fail "$what: jobs ran on [$(ran_on)], not on host1, host2 and here"
[[ $(converted_names | tr '\0' '\n') == "$all_files" ]] ||
  fail "$what: quillix ran on [$(converted_names | tr '\0' '|')], not once on each file"
check_outputs new
printf '%s\0' "$unreadable: error: status 252: Cannot open input file: $unreadable" "$unreadable: no output" \
  >"$scratch/expected.reports"
# rsync adds its own lines about the file it could not read.
reports | grep -zv '^rsync' >"$scratch/reports"
same_bytes "$what: the reports" "$scratch/expected.reports" "$scratch/reports" || cat "$scratch/stderr" >&2
for h in "${hosts[@]}"; do
  [[ -z $(ls -A "$hosts_dir/$h/home") ]] ||
    fail "$what: $h's working directory keeps [$(cd "$hosts_dir/$h/home" && find . | paste -sd' ')]"
done

what="no shared storage, host2 stopped part-way"
run "$scratch/separate.run" stop
((status == 123)) || fail "$what: status $status, not 123"
[[ $(converted_names | tr '\0' '\n') == "$all_files" ]] ||
  fail "$what: quillix ran on [$(converted_names | tr '\0' '|')], not once on each file"
# A file host2 converted whose result could not come back is named.
mapfile -d '' lost < <(reports | sed -zn 's/: no output$//p' | grep -zvxF "$unreadable")
((${#lost[@]} >= 1)) || fail "$what: no file of host2's is named as lost"
declare -A on_host2
while IFS= read -r -d '' file; do on_host2[$file]=1; done < <(converted_names host2)
for file in "${lost[@]}"; do
  [[ -n ${on_host2[$file]:-} ]] || fail "$what: $file is named as lost, but host2 never had it"
done
check_outputs new "${lost[@]}"
(($(reports | grep -zcxF "$unreadable: error: status 252: Cannot open input file: $unreadable") == 1)) ||
  fail "$what: the unreadable file is not reported once"

# --- Shared storage: quillix-dat convert on each host, fed its share.

"$QUILLIX_DAT" convert >/dev/null 2>&1
if (($? == 65)); then
  echo "quillix-dat has no convert: the recipe for shared storage is not run"
  finish
  exit 0
fi
find old -type f -print0 | "${drop_capabilities[@]}" "$QUILLIX_DAT" convert /1 --into "$scratch/reference" \
  --files-from - -0 >"$scratch/summary" 2>/dev/null

# listed_names [HOST]: every name in the lists convert was given, sorted.
listed_names() {
  local list
  for list in "$scratch"/lists/${1:-*}.*; do
    [[ -e $list ]] && cat "$list"
  done | sort -z
}

for stop in '' stop; do
  what="shared storage${stop:+, host2 stopped part-way}"
  run "$scratch/shared.run" $stop
  ((status == 1)) || fail "$what: status $status, not 1 (one file failed)"
  same_bytes "$what: one summary of all hosts" "$scratch/summary" "$scratch/stdout"
  [[ -z $stop && $(ran_on) != "host1 host2 local" ]] && fail "$what: jobs ran on [$(ran_on)], not on all three"
  [[ $(listed_names | tr '\0' '\n') == "$all_files" ]] ||
    fail "$what: convert was given [$(listed_names | tr '\0' '|')], not each file once"
  check_outputs new/old
  reports | grep -zvF -e host2 -e "${host_address[host2]}" >"$scratch/reports"
  printf '%s\0' "$unreadable: error: permission denied" >"$scratch/expected.reports"
  same_bytes "$what: the reports" "$scratch/expected.reports" "$scratch/reports" || cat "$scratch/stderr" >&2
done

finish
