# quillix-dat stats --json as a JSON parser reads it: one valid object a
# line whatever the file names hold (quotes, backslashes, control bytes,
# bytes that are not UTF-8), with the documented fields and the counts of
# the files, and a last object of the totals over all of them.
# Usage: bash dat_stats_json_test.sh QUILLIX_DAT PYTHON3
DAT=$(realpath "$1")
PYTHON=$2
source "$(dirname "$0")/lib.sh"

cd "$scratch" || exit 1
printf '=|\n\r||\n' >quillix0.dat
printf 'a\r\nb\x01\n' >'quote" and back\slash'
printf '\x1a' >$'tab\there'
printf 'caf\xc3\xa9 \xd0\x96\n' >$'utf-8 caf\xc3\xa9'
printf '\x9b\x9b' >$'latin-1 \xe9 \x9b'
: >empty

"$DAT" stats --json ./* >stats.json 2>stats.err
status=$?
((status == 0)) || fail "stats --json ended with $status: $(cat stats.err)"
[[ -s stats.err ]] && fail "stats --json wrote to standard error: $(cat stats.err)"

"$PYTHON" - stats.json <<'PY' || fail "the JSON lines do not hold what the files hold"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
parsed = list(map(json.loads, lines))
total = parsed.pop()["total"]
objects = {o["file"]: o for o in parsed}
fields = ["file", "bytes_in", "bytes_out", "unchanged", "changed", "deleted", "expanded",
          "unmentioned", "line_ends", "would_change"]
expected = {
    './quote" and back\\slash': (6, 5, [(1, 1, 4, 2, 2)], {"crlf": 1, "lf": 1, "cr": 0}, True),
    "./tab\there": (1, 1, [(26, 1, 0, 1, 1)], {"crlf": 0, "lf": 0, "cr": 0}, False),
    "./utf-8 caf\u00e9": (9, 9, [(0x96, 1, 7, 1, 8), (0xA9, 1, 4, 1, 5), (0xC3, 1, 3, 1, 4), (0xD0, 1, 6, 1, 7)],
                          {"crlf": 0, "lf": 1, "cr": 0}, False),
    "./latin-1 \ufffd \ufffd": (2, 2, [(0x9B, 2, 0, 1, 1)], {"crlf": 0, "lf": 0, "cr": 0}, False),
    "./empty": (0, 0, [], {"crlf": 0, "lf": 0, "cr": 0}, False),
}
ok = True
for name, (bytes_in, bytes_out, unmentioned, line_ends, would_change) in expected.items():
    o = objects.get(name)
    if o is None:
        print("no object for", repr(name), "among", list(objects)); ok = False; continue
    # A file that is UTF-8 text with characters of several bytes, and only
    # that one, says so.
    utf8 = {"multi_byte": 2, "would_encode_twice": False} if name.startswith("./utf-8") else None
    if list(o) != fields + (["utf8"] if utf8 else []):
        print(repr(name), "has the fields", list(o)); ok = False
    elif utf8 and o["utf8"] != utf8:
        print(repr(name), "has", o["utf8"]); ok = False
    got = [(u["byte"], u["count"], u["offset"], u["line"], u["column"]) for u in o["unmentioned"]]
    if (o["bytes_in"], o["bytes_out"], got, o["line_ends"], o["would_change"]) != \
       (bytes_in, bytes_out, unmentioned, line_ends, would_change):
        print(repr(name), "reads", o); ok = False
    if o["unchanged"] + o["changed"] + o["deleted"] + o["expanded"] != o["bytes_in"]:
        print(repr(name), "counts do not add up", o); ok = False
ok = ok and len(objects) == len(expected) + 1  # and quillix0.dat
# The totals: the sums, and each unmentioned byte over every file.
sums = {key: sum(o[key] for o in objects.values()) for key in ("bytes_in", "bytes_out")}
sums["would_change"] = sum(o["would_change"] for o in objects.values())
sums["files"] = len(objects)
for key, value in sums.items():
    if total[key] != value:
        print("the total", key, "is", total[key], "not", value); ok = False
over_all = {}
for o in objects.values():
    for u in o["unmentioned"]:
        count, files = over_all.get(u["byte"], (0, 0))
        over_all[u["byte"]] = (count + u["count"], files + 1)
got = {u["byte"]: (u["count"], u["files"]) for u in total["unmentioned"]}
if got != over_all or [u["byte"] for u in total["unmentioned"]] != sorted(over_all):
    print("the total's unmentioned bytes are", total["unmentioned"]); ok = False
first = {u["byte"]: u["first"] for u in total["unmentioned"]}
if first.get(0x9B) != {"file": "./latin-1 \ufffd \ufffd", "offset": 0, "line": 1, "column": 1}:
    print("0x9B is first met", first.get(0x9B)); ok = False
sys.exit(0 if ok else 1)
PY
finish
