#!/usr/bin/env bash
# A catalogue that cannot be made whole is not put in place: the run says so and ends
# normally, and the next pass makes the complete catalogue. Twice: a full disk (the file
# size limit stands in for one) and a disc that fails to give some of its directories
# (an image cut short, as a copy in progress or a bad sector leaves it).
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

# 1. A full disk.

mkdir -p "$work/disc" "$work/run"
for d in $(seq 1 40); do
    mkdir -p "$work/disc/DIR$d"
    for f in $(seq 1 50); do : >"$work/disc/DIR$d/FILE$f.TXT"; done
done
"$tool" init "$work/run" >/dev/null
"$tool" add-drive "$work/run" E 0

# 2000 records of 74 bytes do not fit in 64 KB. SIGXFSZ is ignored so the write
# fails with EFBIG instead of killing the run.
status=0
(cd "$work/run" && TALLISK_DRIVES="E=$work/disc" timeout 120 \
    bash -c 'trap "" XFSZ; ulimit -f 64; exec "$0" /C' "$tallisk" </dev/null >"$work/out.txt" 2>&1) ||
    status=$?
[ "$status" = 0 ] || fail "run with a full disk ended with status $status"
grep -q 'Catalogue not finished, made again on the next pass: DISKINFO\\CD000001.DBF' "$work/out.txt" ||
    fail "no message for the unfinished catalogue: $(tail -5 "$work/out.txt")"
[ -z "$(find "$work/run/DISKINFO" -iname '*CD000001*')" ] || fail "an unfinished catalogue was left"

run_pass "$work/run" "E=$work/disc"
grep -q -- '- verified' "$work/run/out.txt" && fail "the disc was taken as catalogued"
table=$(find_ci "$work/run/DISKINFO" CD000001.DBF)
[ -n "$table" ] || fail "no catalogue after the second pass"
[ "$(records "$table" | wc -l)" = 2000 ] || fail "catalogue incomplete: $(records "$table" | wc -l) records"
tool_check "$table"

# 2. An image that ends after its root directory: the root is read, the directories
# under it are not. The same image whole later gets its catalogue.
mkdir -p "$work/iso" "$work/cut"
cp -r "$work/disc/DIR1" "$work/disc/DIR2" "$work/iso/"
: >"$work/iso/ROOT.TXT"
make_iso "$work/whole.iso" "$work/iso"
root=$(od -An -tu4 -j $((16 * 2048 + 158)) -N4 "$work/whole.iso" | tr -d ' ')
head -c $(((root + 1) * 2048)) "$work/whole.iso" >"$work/cut.iso"
"$tool" init "$work/cut" >/dev/null
"$tool" add-drive "$work/cut" E 0
run_pass "$work/cut" "E=$work/cut.iso"
# Where a directory lies is genisoimage's business.
sed -E 's/cannot read sector [0-9]+$/cannot read sector N/' "$work/cut/out.txt" >"$work/cut/said.txt"
expect_console "$work/cut/said.txt" <<'EOF'


Checking disk changers...
Checking drive E:
Indexing E:\
Indexing E:\DIR1\
  Read error: directory E:\DIR1: cannot read sector N
Indexing E:\DIR2\
  Read error: directory E:\DIR2: cannot read sector N
Catalogue not finished, made again on the next pass: DISKINFO\CD000001.DBF
EOF
[ -z "$(ls "$work/cut/DISKINFO")" ] || fail "an unfinished catalogue was left: $(ls "$work/cut/DISKINFO")"

run_pass "$work/cut" "E=$work/whole.iso"
table=$(find_ci "$work/cut/DISKINFO" CD000001.DBF)
[ -n "$table" ] || fail "no catalogue once the disc reads: $(cat "$work/cut/out.txt")"
[ "$(records "$table" | wc -l)" = 101 ] || fail "catalogue incomplete: $(records "$table" | wc -l) records"
tool_check "$table"
echo "check_run_unfinished: ok"
