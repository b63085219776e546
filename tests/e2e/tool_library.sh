#!/usr/bin/env bash
# tallisk-tool find, discs and verify end to end, on a library that `tallisk /C`
# made from ISO images, a folder and a changer: hits and summaries checked against
# the tables as python3-dbf reads them, the JSON parsed, exit statuses, damaged
# catalogues, a disc changed after cataloguing, nothing in CTL/ or DISKINFO/
# changed, and each command beside a run that holds the working folder's lock.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"
expect="$python $e2e_dir/library_expect.py"

discs="$work/discs"
mkdir -p "$discs"

# E: nested folders, names that look alike, a path longer than the catalogue keeps.
e="$discs/e-src"
long="DATA/SUB/VERYLONG/DIRNAMES/AREHERE1/AREHERE2/AREHERE3"
mkdir -p "$e/DATA/SUB" "$e/DOCS" "$e/$long"
printf 'hello\n' >"$e/README.TXT"
printf 'n' >"$e/NOEXT"
printf 'report' >"$e/DATA/REPORT.DOC"
printf 'x' >"$e/DATA/SUB/NOTES.DOC"
printf 'first' >"$e/DATA/SUB/README.1ST"
printf 'deep' >"$e/$long/DEEP.DOC"
printf 'plan' >"$e/DOCS/PLAN.TXT"
stamp_tree "$e" '1996-04-01 10:00:00'
cp -a "$e" "$discs/e-changed"
make_iso "$discs/e.iso" "$e"

# The same disc after cataloguing: a file added in a subfolder, one removed, one
# resized; the root (and so the disc's identity) as before.
c="$discs/e-changed"
printf 'added' >"$c/DATA/SUB/ADDED.TXT"
rm "$c/DATA/REPORT.DOC"
printf 'now longer' >"$c/DATA/SUB/NOTES.DOC"
touch -d '1997-05-05 05:05:06' "$c/DATA/SUB/NOTES.DOC"
touch -d '1996-04-01 10:00:00' "$c/DATA/SUB/ADDED.TXT" "$c/DATA/SUB" "$c/DATA"
make_iso "$discs/e-changed.iso" "$c"

# F: a folder with long and lower-case names.
f="$discs/f"
mkdir -p "$f/Old Reports"
printf 'r' >"$f/README"
printf 'bb' >"$f/OTHER.DOC"
printf 'lc' >"$f/lower.doc"
printf 'long' >"$f/Old Reports/Report for 1999.doc"
stamp_tree "$f" '2001-02-03 04:05:06'

# G: enough files for an index of several levels, so a lookup goes down a tree.
g="$discs/g-src"
mkdir -p "$g/BULK" "$g/MORE"
for i in $(seq -w 1 1500); do : >"$g/BULK/FILE$i.DAT"; done
for i in $(seq -w 1 300); do printf '%s' "$i" >"$g/MORE/A$i.DOC"; done
printf 'g' >"$g/README.TXT"
stamp_tree "$g" '2002-06-07 08:09:10'
make_iso "$discs/g.iso" "$g"

# H: a changer; the switching command points the drive at disc N.
for n in 1 2; do
    mkdir -p "$discs/h$n/SLOT$n"
    printf 'disc %s' "$n" >"$discs/h$n/SLOT$n/README.TXT"
    printf 'doc' >"$discs/h$n/H$n.DOC"
    stamp_tree "$discs/h$n" '2003-01-01 00:00:00'
    make_iso "$discs/h$n.iso" "$discs/h$n"
done

w="$work/lib"
"$tool" init "$w" --switch-command "ln -sfn $discs/h%DISKNUM%.iso $discs/changer.iso" >/dev/null
for drive in "E 0" "F 0" "G 0" "H 1" "H 2"; do "$tool" add-drive "$w" $drive; done
drives="E=$discs/e.iso,F=$f,G=$discs/g.iso,H=$discs/changer.iso"
run_pass "$w" "$drives"
[ "$(ls "$w/DISKINFO" | grep -c 'DBF$')" = 5 ] || fail "the pass made $(ls "$w/DISKINFO")"
# G taken out of the changer: its changer record goes, its catalogue stays.
"$python" - "$w/CTL/_MDC.DBF" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)
for r in t:
    if r.driveltr.strip() == "G":
        dbf.delete(r)
t.pack(); t.close()
PY

# Everything but the lock file (made, never changed, by a command that takes the lock).
library_sums() { (cd "$1" && find CTL DISKINFO -type f ! -name TALLISK.LCK -print0 | sort -z | xargs -0r sha256sum); }
before=$(library_sums "$w")

in_lib() { (cd "$w" && TALLISK_DRIVES="$drives" "$tool" "$@"); }

# ---------------------------------------------------------------------------
# find: hits against python3-dbf, for lookups through the tag and for scans.
check_find() {
    local status=0
    in_lib find "$@" --json >"$work/find.json" 2>"$work/find.err" || status=$?
    [ ! -s "$work/find.err" ] || fail "find $* wrote to stderr: $(cat "$work/find.err")"
    local want=0
    [ -s "$work/find.json" ] || want=1
    [ "$status" = "$want" ] || fail "find $* ended with $status, expected $want"
    local path=()
    if [ "$1" = --path ]; then path=(--path "$2"); shift 2; fi
    $expect find "$w" "$work/find.json" "${path[@]}" "$@" || fail "find $* hits differ"
}
check_find '*.DOC'
check_find 'README*'
check_find 'readme.*'
check_find '*.*'
check_find '*.'
check_find 'FILE07*'
check_find 'FILE1?0?.DAT' 'a29*.doc'
check_find 'REPORT~1.DOC' '*.1ST'
check_find --path '\DATA\*' '*'
check_find --path '\more' 'A00?.DOC'
check_find 'NOSUCH*'
check_find '*.XYZ'
[ "$(wc -l <"$work/find.json")" = 0 ] || fail "find *.XYZ found something"

# A catalogue another program wrote, its rows out of path order, two of them with the
# same path and name: hits by path, then name, then record order. (It has no index,
# so only patterns that read every row are asked.)
o="$work/order"
cp -a "$w" "$o"
"$python" - "$o/DISKINFO/CD000009.DBF" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1], "FILENAME C(12); PATH C(45); SIZE N(8,0); DATE D", dbf_type="db3",
              codepage="cp437")
t.open(dbf.READ_WRITE)
for name, path, size in [("Z.DOC", "\\B\\", 1), ("SAME.DOC", "\\A\\", 2), ("A.DOC", "\\B\\", 3),
                         ("SAME.DOC", "\\A\\", 4), ("M.TXT", "\\", 5), ("A.DOC", "\\", 6),
                         ("SAME.DOC", "\\A\\", 7)]:
    t.append({"filename": name, "path": path, "size": size})
t.close()
PY
for patterns in '*.DOC' '*.*|*.TXT'; do
    IFS='|' read -r -a patterns <<<"$patterns"
    status=0
    (cd "$o" && "$tool" find "${patterns[@]}" --json) >"$work/find.json" 2>"$work/find.err" ||
        status=$?
    [ "$status" = 0 ] && [ ! -s "$work/find.err" ] ||
        fail "find ${patterns[*]} over the unordered catalogue: $status $(cat "$work/find.err")"
    $expect find "$o" "$work/find.json" "${patterns[@]}" || fail "find ${patterns[*]}: unordered rows"
done
grep -c '"catalogue":"CD000009.DBF"' "$work/find.json" | grep -qx 7 || fail "the unordered catalogue's hits"

# Standard output that takes nothing: said, and status 2.
status=0
in_lib find '*.DOC' >/dev/full 2>"$work/find.err" || status=$?
[ "$status" = 2 ] && grep -q 'cannot write' "$work/find.err" ||
    fail "find into a full disc ended with $status: $(cat "$work/find.err")"

# Plain output: aligned, where the disc is, catalogue, size, date, path.
in_lib find 'README.*' >"$work/find.txt"
grep -qx 'E:                 CD000001.DBF          6  1996-04-01  \\README.TXT' "$work/find.txt" ||
    fail "plain find line for E: $(cat "$work/find.txt")"
grep -qx 'not in the changer CD000003.DBF          1  2002-06-07  \\README.TXT' "$work/find.txt" ||
    fail "plain find line for G: $(cat "$work/find.txt")"
grep -qx 'H: disc 2          CD000005.DBF          6  2003-01-01  \\SLOT2\\README.TXT' "$work/find.txt" ||
    fail "plain find line for H2: $(cat "$work/find.txt")"

status=0
in_lib find 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "find without a pattern ended with $status"

"$tool" --help >"$work/help.txt" || fail "--help ended with $?"
for command in "find PATTERN" "verify LETTER" "discs" "--json"; do
    grep -q -- "$command" "$work/help.txt" || fail "--help does not describe $command"
done

# ---------------------------------------------------------------------------
# discs.
in_lib discs --json >"$work/discs.json"
$expect discs "$w" "$work/discs.json" || fail "discs --json differs"
in_lib discs >"$work/discs.txt"
grep -q '^not in the changer CD000003.DBF' "$work/discs.txt" || fail "G not shown out of the changer"
tail -1 "$work/discs.txt" | grep -qx '5 catalogues, [0-9]* files, [0-9]* bytes' ||
    fail "discs totals: $(tail -1 "$work/discs.txt")"

# ---------------------------------------------------------------------------
# verify: an unchanged disc, a changed one, one in a changer slot, none at all.
in_lib verify E >"$work/verify.txt" || fail "verify E on the unchanged disc ended with $?"
[ "$(cat "$work/verify.txt")" = "matches CD000001.DBF" ] || fail "verify E: $(cat "$work/verify.txt")"

status=0
(cd "$w" && TALLISK_DRIVES="E=$discs/e-changed.iso" "$tool" verify E) >"$work/verify.txt" || status=$?
[ "$status" = 1 ] || fail "verify of the changed disc ended with $status"
expect_console "$work/verify.txt" <<'OUT'
missing  \DATA\REPORT.DOC  6 1996-04-01
added    \DATA\SUB\ADDED.TXT  5 1996-04-01
changed  \DATA\SUB\NOTES.DOC  1 1996-04-01 -> 10 1997-05-05
3 differences against CD000001.DBF
OUT
(cd "$w" && TALLISK_DRIVES="E=$discs/e-changed.iso" "$tool" verify E --json) >"$work/verify.json" || true
"$python" - "$work/verify.json" <<'PY' || fail "verify --json"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert [l.get("difference") for l in lines] == ["missing", "added", "changed", None], lines
assert lines[2] == {"difference": "changed", "path": "\\DATA\\SUB\\", "name": "NOTES.DOC",
                    "old_size": 1, "old_date": "1996-04-01",
                    "new_size": 10, "new_date": "1997-05-05"}, lines[2]
assert lines[3] == {"catalogue": "CD000001.DBF", "differences": 3}, lines[3]
PY

# The changer slot: the switching command brings disc 2 in first.
rm -f "$discs/changer.iso"
in_lib verify H 2 >"$work/verify.txt" || fail "verify H 2 ended with $?"
[ "$(cat "$work/verify.txt")" = "matches CD000005.DBF" ] || fail "verify H 2: $(cat "$work/verify.txt")"
[ "$(readlink "$discs/changer.iso")" = "$discs/h2.iso" ] || fail "verify H 2 did not switch"

# Cannot tell: nothing in the drive, a disc never catalogued.
for case in "K||not ready" "F|F=$e/DOCS|not in the registry"; do
    IFS='|' read -r letter map reason <<<"$case"
    status=0
    (cd "$w" && TALLISK_DRIVES="$map" "$tool" verify "$letter") >"$work/verify.txt" 2>"$work/verify.err" ||
        status=$?
    [ "$status" = 2 ] || fail "verify $letter with '$map' ended with $status"
    grep -q "$reason" "$work/verify.err" || fail "verify $letter with '$map': $(cat "$work/verify.err")"
done

[ "$(library_sums "$w")" = "$before" ] || fail "find, discs or verify changed CTL/ or DISKINFO/"

# ---------------------------------------------------------------------------
# Damaged catalogues in the middle: reported with their names, the search goes on.
d="$work/damaged"
cp -a "$w" "$d"
printf '\xff\xff' | dd of="$d/DISKINFO/CD000002.DBF" bs=1 seek=8 conv=notrunc status=none
printf 'garbage!' | dd of="$d/DISKINFO/CD000003.CDX" bs=1 seek=0 conv=notrunc status=none
rm "$d/DISKINFO/CD000004.DBF" "$d/DISKINFO/CD000004.CDX"
status=0
(cd "$d" && "$tool" find 'README*' --json) >"$work/find.json" 2>"$work/find.err" || status=$?
[ "$status" = 2 ] || fail "find over damaged catalogues ended with $status"
for name in CD000002.DBF CD000003.CDX CD000004.DBF; do
    grep -q "$name" "$work/find.err" || fail "find did not name $name: $(cat "$work/find.err")"
done
# Every hit of the readable catalogues, CD000003's found by reading the table.
"$python" - "$work/find.json" <<'PY' || fail "hits around the damaged catalogues"
import json, sys
names = [(l["catalogue"], l["path"] + l["name"]) for l in map(json.loads, open(sys.argv[1]))]
assert names == [("CD000001.DBF", "\\README.TXT"), ("CD000001.DBF", "\\DATA\\SUB\\README.1ST"),
                 ("CD000003.DBF", "\\README.TXT"), ("CD000005.DBF", "\\SLOT2\\README.TXT")], names
PY
status=0
(cd "$d" && "$tool" discs) >"$work/discs.txt" 2>"$work/discs.err" || status=$?
[ "$status" = 2 ] || fail "discs over damaged catalogues ended with $status"
grep -q 'CD000002.DBF *catalogue damaged' "$work/discs.txt" || fail "discs: $(cat "$work/discs.txt")"
grep -q 'CD000004.DBF *catalogue missing' "$work/discs.txt" || fail "discs: $(cat "$work/discs.txt")"
status=0
(cd "$d" && TALLISK_DRIVES="F=$f" "$tool" verify F) >/dev/null 2>"$work/verify.err" || status=$?
[ "$status" = 2 ] && grep -q CD000002.DBF "$work/verify.err" || fail "verify against a damaged catalogue: $status"

# ---------------------------------------------------------------------------
# Beside a pass that holds the working folder's lock: the readers go on, verify
# with a disc number (it would move the changer) says why it cannot, and so does a
# command that writes.
b="$work/beside"
cp -a "$w" "$b"
# The switching command says it has started, then waits for the test's word (or ends
# with the test's folder if the test fails first).
cat >"$work/switch.sh" <<SH
touch "$work/started"
while [ ! -e "$work/go" ] && [ -d "$work" ]; do sleep 0.05; done
ln -sfn "$discs/h\$1.iso" "$discs/changer.iso"
SH
"$python" - "$b/CTL/_GSET.DBF" "sh $work/switch.sh %DISKNUM%" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)
with t[0] as r:
    r.xdisk_cmd = sys.argv[2]
t.close()
PY
(cd "$b" && TALLISK_DRIVES="$drives" "$tallisk" /C </dev/null >"$work/pass.txt" 2>&1) &
e2e_pids="$!"
# The pass takes the lock before anything else; its switching command now waits.
until [ -e "$work/started" ]; do sleep 0.05; done
(cd "$b" && "$tool" find 'README*' >/dev/null) || fail "find beside the pass ended with $?"
(cd "$b" && "$tool" discs >/dev/null) || fail "discs beside the pass ended with $?"
(cd "$b" && TALLISK_DRIVES="E=$discs/e.iso" "$tool" verify E >/dev/null) || fail "verify E beside the pass"
status=0
(cd "$b" && TALLISK_DRIVES="$drives" "$tool" verify H 1) >/dev/null 2>"$work/verify.err" || status=$?
[ "$status" = 2 ] || fail "verify H 1 beside the pass ended with $status"
grep -qx 'Another Tallisk run is using this working folder (CTL/TALLISK.LCK is locked); try again when it has finished.' \
    "$work/verify.err" || fail "verify H 1 beside the pass: $(cat "$work/verify.err")"
status=0
"$tool" add-drive "$b" K 0 2>/dev/null || status=$?
[ "$status" = 75 ] || fail "add-drive beside the pass ended with $status"
touch "$work/go"
status=0
wait "$e2e_pids" || status=$?
e2e_pids=""
[ "$status" = 0 ] || fail "the pass beside the tool ended with $status: $(cat "$work/pass.txt")"
[ "$(grep -c ' - verified.' "$work/pass.txt")" = 4 ] || fail "the pass beside the tool: $(cat "$work/pass.txt")"
echo "tool_library: OK"
