#!/usr/bin/env bash
# A check-and-index run killed in the middle of a walk leaves no catalogue that a
# later pass would call verified; the next pass builds the complete catalogue
# under the same name and leaves no temporaries behind.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

# E: a small disc that is finished before the kill. F: a folder of 5,000 folders.
mkdir -p "$work/e"
printf 'small\n' >"$work/e/SMALL.TXT"
make_iso "$work/e.iso" "$work/e"
f="$work/f"
mkdir -p "$f"/D{00..49}/S{000..099}
for d in "$f"/D*/S*; do printf '%s\n' "$d" >"$d/A.TXT"; done
: >"$f/D00/ROOT.TXT"
drives="E=$work/e.iso,F=$f"

# The same discs catalogued without interruption, for comparison.
ref="$work/reference"
mkdir -p "$ref"
"$python" "$helper" make "$ref" --drive E --drive F
run_pass "$ref" "$drives"
cp "$ref/out.txt" "$work/uninterrupted.txt"

# The killed run writes into a pipe nobody empties after the first "Indexing F:"
# line: the walk's remaining lines are more than a pipe holds, so the run is
# still walking F when it is killed, however fast the machine.
k="$work/killed"
mkdir -p "$k"
"$python" "$helper" make "$k" --drive E --drive F
mkfifo "$work/pipe"
(cd "$k" && TALLISK_DRIVES="$drives" exec "$tallisk" /C </dev/null >"$work/pipe") &
pid=$!
e2e_pids=$pid
exec 3<"$work/pipe"
seen=""
while IFS= read -r line <&3; do
    seen+="$line"$'\n'
    [ "$line" = 'Indexing F:\' ] && break
done
[ "$line" = 'Indexing F:\' ] || fail "the run ended before walking F: $seen"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
exec 3<&-

[ -f "$k/DISKINFO/CD000001.DBF" ] || fail "the disc finished before the kill lost its catalogue"
[ ! -e "$k/DISKINFO/CD000002.DBF" ] || fail "the interrupted walk left a catalogue under its final name"

run_pass "$k" "$drives"
{
    printf '\n\nChecking disk changers...\nChecking drive E: - verified.\n'
    sed -n '/^Checking drive F:/,$p' "$work/uninterrupted.txt"
} | expect_console "$k/out.txt"

for n in 1 2; do
    t="DISKINFO/CD00000$n"
    [ "$(records "$k/$t.DBF")" = "$(records "$ref/$t.DBF")" ] || fail "$t differs from the uninterrupted one"
    [ "$(tag_order "$k/$t.CDX")" = "$(tag_order "$ref/$t.CDX")" ] || fail "$t's tag differs"
    tool_check "$k/$t.DBF"
done
[ "$(records "$k/DISKINFO/CD000002.DBF" | wc -l)" = 5001 ] || fail "F's catalogue is not complete"
[ "$(ls "$k/DISKINFO")" = "$(ls "$ref/DISKINFO")" ] || fail "leftovers in DISKINFO: $(ls "$k/DISKINFO")"
[ "$("$python" "$helper" names "$k")" = "$("$python" "$helper" names "$ref")" ] || fail "registries differ"
tool_check "$(find_ci "$k/CTL" _cdndx.dbf)"
echo "check_run_kill: ok"
