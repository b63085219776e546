#!/usr/bin/env bash
# A catalogue that cannot be written whole (the file size limit stands in for a full
# disk) is not put in place: the run says so and ends normally, and the next pass,
# with room again, makes the complete catalogue.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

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
echo "check_run_full_disk: ok"
