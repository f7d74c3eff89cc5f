# Shared by the toolkit tests: a scratch directory, running quillix on a
# settings file, real text in a chosen character set, and byte comparisons.
# Each test script sources this file and calls `finish` at its end.
# No -e: a failed check is counted, and the checks after it still run.
set -uo pipefail
export LC_ALL=C

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillix-toolkit-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# manual_block MANUAL START: the command block of MANUAL that first follows
# a line beginning with START: its lines indented by two blanks, without
# them, up to the first line that is not.
manual_block() {
  awk -v start="$2" '
    !found && index($0, start) == 1 { found = 1; next }
    found && /^  / { inside = 1; print substr($0, 3); next }
    inside { exit }
  ' "$1"
}

finish() {
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# quillix_with SETTINGS IN OUT: runs $QUILLIX on IN with SETTINGS as
# quillix0.dat in a directory of its own; fails unless the run succeeds.
quillix_with() {
  local run="$scratch/run"
  rm -rf "$run" && mkdir "$run"
  cp "$1" "$run/quillix0.dat"
  cp "$2" "$run/in"
  if ! (cd "$run" && "$QUILLIX" in out >"$run/stdout" 2>"$run/stderr"); then
    fail "quillix with $1 on $2: $(cat "$run/stderr")"
    return 1
  fi
  cp "$run/out" "$3"
}

# same_bytes WHAT EXPECTED ACTUAL: records a failure unless the two files
# hold the same bytes, and shows where they first differ.
same_bytes() {
  if ! cmp -s "$2" "$3"; then
    fail "$1: $(cmp "$2" "$3" 2>&1 | head -1)"
    return 1
  fi
}

# Real UTF-8 text: Russian man pages, then German, French and Spanish ones,
# where the host has them. Empty when it has none, or when
# QUILLIX_TEST_NO_MAN_PAGES is set (to try the tests as such a host runs them).
real_text_utf8() {
  local out="$scratch/real.utf8"
  if [[ ! -e $out ]]; then
    : >"$out"
    [[ -z ${QUILLIX_TEST_NO_MAN_PAGES:-} ]] || return 0
    local lang page limit=0
    for lang in ru de fr es; do
      limit=$((limit + 300000))
      for page in /usr/share/man/"$lang"/man*/*.gz; do
        (($(wc -c <"$out") < limit)) || break
        [[ -e $page ]] && { gzip -dc "$page" >>"$out" 2>/dev/null || true; }
      done
    done
    # Keep well-formed UTF-8 only.
    iconv -c -f UTF-8 -t UTF-8 <"$out" >"$out.clean" 2>/dev/null || true
    mv "$out.clean" "$out"
  fi
  cat "$out"
}

# Every byte value 0 to 255, sixteen times over.
all_bytes() {
  local i
  for i in $(seq 16); do
    printf "$(printf '\\%03o' $(seq 0 255))"
  done
}

# bytes_iconv_cannot_convert FROM TO: the octal escapes, for tr, of every
# byte that iconv cannot convert on its own from FROM to TO.
bytes_iconv_cannot_convert() {
  local b escape
  for b in $(seq 0 255); do
    escape=$(printf '\\%03o' "$b")
    printf "$escape" | iconv -f "$1" -t "$2" >/dev/null 2>&1 || printf '%s' "$escape"
  done
}

# text_in FROM TO FILE: writes to FILE text in the set FROM that iconv can
# convert to TO: the real text, where the host has it, and every byte value.
text_in() {
  local bad
  bad=$(bytes_iconv_cannot_convert "$1" "$2")
  { real_text_utf8 | iconv -c -f UTF-8 -t "$1" 2>/dev/null || true; all_bytes; } |
    if [[ -n $bad ]]; then tr -d "$bad"; else cat; fi >"$3"
}

# real_text_note: says on the log what the text is made of.
real_text_note() {
  local size
  size=$(real_text_utf8 | wc -c)
  if ((size > 0)); then
    echo "real text: $size bytes of UTF-8 from the host's man pages, plus every byte value"
  else
    echo "no man pages on this host: the text is every byte value"
  fi
}

# converts_like_iconv WHAT SETTINGS FROM TO: quillix with SETTINGS recodes
# text in FROM exactly as iconv recodes it to TO, and iconv takes the result
# back to the very input.
converts_like_iconv() {
  local what=$1 settings=$2 from=$3 to=$4
  local input="$scratch/$what.in" expected="$scratch/$what.expected" actual="$scratch/$what.actual"
  text_in "$from" "$to" "$input"
  if ! iconv -f "$from" -t "$to" <"$input" >"$expected"; then
    fail "$what: iconv cannot convert the test text from $from to $to"
    return
  fi
  quillix_with "$settings" "$input" "$actual" || return
  same_bytes "$what: quillix against iconv ($from to $to, $(wc -c <"$input") bytes)" "$expected" "$actual" || return
  iconv -f "$to" -t "$from" <"$actual" >"$actual.back" 2>/dev/null || true
  same_bytes "$what: back from $to to $from with iconv" "$input" "$actual.back"
}
