#!/bin/sh
# quillix-into.sh FROM TO /N FILE...
#
# Converts each FILE of the tree FROM into the same place under the tree TO
# (FROM/a/b.txt becomes TO/a/b.txt; directories are made as needed), with
# quillix and its settings file quillixN.dat. It is made for xargs, which
# runs it on every file of a tree, as many at once as there are cores:
#
#   find old -type f -print0 |
#     xargs -0 -r -n 1 -P "$(nproc)" ./quillix-into.sh old new /1
#
# A FILE that fails is reported on standard error, one line each (a name
# that holds a line end spans more):
#
#   FILE: error: status N: quillix's message
#
# (or FILE: error: TEXT where the script itself could not run quillix on it:
# a FILE outside FROM, a directory that cannot be made), and the next FILE
# is converted all the same. The script exits with 1 when
# any FILE failed and 0 when none did, never with quillix's own status:
# GNU xargs stops at once, other runs unstarted, when a command exits with
# 255 (quillix's status for a malformed settings file), and reports every
# other failure, 249 to 254 alike, as its own status 123. A wrong command
# line of this script exits with 255, so that xargs does stop then.
#
# QUILLIX names the program to run; by default it is quillix on the PATH.
LC_ALL=C
export LC_ALL

usage() {
  echo "quillix-into.sh: $1" >&2
  echo "usage: quillix-into.sh FROM TO /N FILE..." >&2
  exit 255
}

[ $# -ge 3 ] || usage "FROM, TO and /N are needed"
from=$1
to=$2
switch=$3
shift 3
[ -n "$to" ] || usage "TO is empty"
case $switch in
  /[0-9]) ;;
  *) usage "the switch must be /0 to /9, not $switch" ;;
esac
# FROM/ and FROM name the same tree.
while :; do
  case $from in
    */) from=${from%/} ;;
    *) break ;;
  esac
done

failed=0
# report FILE TEXT: one line on standard error, in one write.
report() {
  printf '%s: error: %s\n' "$1" "$2" >&2
  failed=1
}

for file in "$@"; do
  case $file in
    "$from"/*) ;;
    *)
      report "$file" "not in $from/"
      continue
      ;;
  esac
  out=$to/${file#"$from"/}
  # Parameter expansion, not dirname: that would drop the line ends that
  # end a directory name.
  if ! message=$(mkdir -p -- "${out%/*}" 2>&1); then
    report "$file" "$message"
    continue
  fi
  # quillix's texts on standard error, its banner and "Success!" dropped.
  message=$("${QUILLIX:-quillix}" "$file" "$out" "$switch" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ]; then
    # Its message on one line: blanks for the line ends and tabs.
    message=$(printf '%s' "$message" | tr -s '\n\t' '  ' | sed 's/^ //; s/ $//')
    report "$file" "status $status: $message"
  fi
done
exit "$failed"
