#!/usr/bin/env bash
# A catalogue is never wrong. Over a table of cases (damaged and restored control tables,
# discs that cannot be read, a disk that fills, leftovers of interrupted builds), every
# pass and the next good pass after it are held to one rule, checked by check_rule.py
# from the changer table, the registry, DISKINFO and the console:
#   - a catalogue name is registered once, for one root listing, and " - verified." is
#     said only for a disc whose own registered catalogue exists;
#   - a changer record's NDXFILE is only ever written with the name registered for the
#     disc just read;
#   - a pass that cannot visit a changer record says so on its own line (status 3).
# Each case also checks the message that tells the user what was wrong.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"
rule="$e2e_dir/check_rule.py"

# Discs: folders whose root names them (DISC<n>.TXT). Disc 1's root is long enough
# that its registry memo is past the first kilobyte of the memo file.
mkdir -p "$work/discs"
disc() { echo "$work/discs/$1"; }
for n in 1 2 3; do
    mkdir -p "$(disc $n)/SUB$n"
    printf 'disc %s\n' "$n" >"$(disc $n)/DISC$n.TXT"
    printf 'inner %s\n' "$n" >"$(disc $n)/SUB$n/INNER$n.TXT"
done
for p in $(seq -w 1 60); do : >"$(disc 1)/PAD$p.TXT"; done
mkdir -p "$(disc empty)"
# Disc 4 as ISO images: whole, and damaged in the ways a disc's root can be unreadable.
mkdir -p "$(disc 4)/SUB4"
printf 'disc 4\n' >"$(disc 4)/DISC4.TXT"
printf 'inner 4\n' >"$(disc 4)/SUB4/INNER4.TXT"
iso="$work/iso"
mkdir -p "$iso"
make_iso "$iso/whole.iso" "$(disc 4)"
root=$(od -An -tu4 -j $((16 * 2048 + 158)) -N4 "$iso/whole.iso" | tr -d ' ')
head -c $((root * 2048)) "$iso/whole.iso" >"$iso/cut.iso"
cp "$iso/whole.iso" "$iso/corrupt-root.iso"
# The root directory record's data length, both byte orders, set to 0.
printf '\0\0\0\0\0\0\0\0' | dd of="$iso/corrupt-root.iso" bs=1 seek=$((16 * 2048 + 156 + 10)) conv=notrunc status=none
: >"$iso/zero.iso"
head -c 100000 /dev/urandom >"$iso/garbage.iso"
# Disc 5: 2000 files, more than a 64 KB file size limit lets its catalogue hold.
for d in $(seq 1 40); do
    mkdir -p "$(disc 5)/DIR$d"
    for f in $(seq 1 50); do : >"$(disc 5)/DIR$d/FILE$f.TXT"; done
done
: >"$(disc 5)/DISC5.TXT"
# Disc 6: 5,000 folders, whose walk writes more lines than a pipe holds.
mkdir -p "$(disc 6)"/D{00..49}/S{000..099}
for d in "$(disc 6)"/D0*/S00*; do : >"$d/A.TXT"; done
: >"$(disc 6)/DISC6.TXT"
disc_args=()
for n in 1 2 3 4 5 6; do disc_args+=(--disc "$n=$(disc $n)"); done

limit=""
case_name=""
# rule_pass DIR DRIVES DISCS [check_rule options]: one pass (under $limit), then the rule.
rule_pass() {
    local dir=$1 drives=$2 discs=$3 status=0
    shift 3
    "$python" "$rule" snapshot "$dir" >"$dir/before.json"
    (cd "$dir" && TALLISK_DRIVES="$drives" timeout 120 bash -c "$limit"' exec "$0" /C' "$tallisk" \
        </dev/null >"$dir/out.txt" 2>"$dir/err.txt") || status=$?
    "$python" "$rule" check "$dir" --before "$dir/before.json" --console "$dir/out.txt" \
        --status "$status" --discs="$discs" "${disc_args[@]}" "$@" ||
        fail "$case_name: the rule does not hold; the pass said:
$(cat "$dir/out.txt")"
    [ ! -s "$dir/err.txt" ] || fail "$case_name: the pass wrote to stderr: $(cat "$dir/err.txt")"
}

# said DIR LINE: the last pass wrote LINE.
said() {
    grep -qxF -- "$2" "$1/out.txt" || fail "$case_name: no line '$2'; the pass said:
$(cat "$1/out.txt")"
}

# fresh NAME DRIVE...: a working folder with control tables and those changer drives.
fresh() {
    case_name=$1
    shift
    w="$work/$case_name"
    mkdir -p "$w"
    local args=()
    for drive in "$@"; do args+=(--drive "$drive"); done
    "$python" "$helper" make "$w" "${args[@]}" ${make_options:-}
}

gset() { find_ci "$w/CTL" _gset.dbf; }
cdndx() { find_ci "$w/CTL" _cdndx.dbf; }

# ---------------------------------------------------------------------------
# The plain cases: a three-slot changer whose switching command re-points a link, beside
# a drive, passed twice; then a disc taken out of one slot and another put in.
case_name=changer
w="$work/$case_name"
mkdir -p "$w"
mkdir -p "$w/slots"
for n in 1 2 3; do ln -s "$(disc $n)" "$w/slots/$n"; done
"$tool" init "$w" --switch-command "ln -sfn $w/slots/%DISKNUM% $w/slot" >/dev/null
for n in 1 2 3; do "$tool" add-drive "$w" G "$n" >/dev/null; done
"$tool" add-drive "$w" D 0 >/dev/null
rule_pass "$w" "G=$w/slot,D=$(disc empty)" 1,2,3,- --good
rule_pass "$w" "G=$w/slot,D=$(disc empty)" 1,2,3,- --good
ln -sfn "$(disc 4)" "$w/slots/2"
rule_pass "$w" "G=$w/slot,D=$(disc empty)" 1,4,3,- --good

# Killed in the middle of a walk (kill -9): the next good pass holds the rule and
# leaves nothing of the interrupted build, though its disc is no longer in the drive. The killed run writes into a pipe nobody
# empties after the first line of the walk, so it is still walking when it is killed.
fresh killed D E F
mkfifo "$w/pipe"
(cd "$w" && TALLISK_DRIVES="D=$(disc 1),E=$(disc 6),F=$(disc 2)" exec "$tallisk" /C </dev/null >"$w/pipe") &
pid=$!
e2e_pids=$pid
exec 3<"$w/pipe"
while IFS= read -r line <&3; do [ "$line" = 'Indexing E:\' ] && break; done
[ "$line" = 'Indexing E:\' ] || fail "$case_name: the run ended before walking E"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
exec 3<&-
ls "$w/DISKINFO" | grep -q '^_' || fail "$case_name: the kill left no build behind"
# The disc whose build was killed is taken out of E before the next pass.
rule_pass "$w" "D=$(disc 1),E=$(disc 3),F=$(disc 2)" 1,3,2 --good
rule_pass "$w" "D=$(disc 1),E=$(disc 6),F=$(disc 2)" 1,6,2 --good

# Settings table missing, damaged or no file at all, with a known disc before a new one:
# the new disc gets no name (never the one before it), the reason is said, the pass goes on.
for how in missing truncated folder; do
    fresh "settings-$how" D E
    rule_pass "$w" "D=$(disc 1),E=$(disc 1)" 1,1 --good
    cp "$(gset)" "$w/gset.bak"
    case $how in
        missing) rm "$(gset)" ;;
        truncated) head -c 40 "$w/gset.bak" >"$(gset)" ;;
        folder) rm "$(gset)" && mkdir "$w/CTL/_GSET.DBF" ;;
    esac
    rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2
    said "$w" 'Cannot issue a catalogue name: CTL\_GSET.DBF is not open.'
    rm -rf "$w/CTL/_GSET.DBF"
    cp "$w/gset.bak" "$w/CTL/_GSET.DBF"
    rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good
done

# No registry at all: nothing can be looked up, and that is said for every disc.
fresh registry-missing D E
rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good
mv "$(cdndx)" "$w/cdndx.bak"
rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2
[ "$(grep -cxF 'Cannot identify the disc: CTL\_CDNDX.DBF is not open.' "$w/out.txt")" = 2 ] ||
    fail "$case_name: $(cat "$w/out.txt")"
mv "$w/cdndx.bak" "$w/CTL/_CDNDX.DBF"
rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good

# A settings table with no record (count 0, or the file cut inside its record): no disc
# is given number 0 over and over; each new one is refused with the reason.
for how in count-0 cut; do
    fresh "no-settings-record-$how" D E F
    rule_pass "$w" "D=$(disc 1),E=$(disc 1),F=$(disc 1)" 1,1,1 --good
    cp "$(gset)" "$w/gset.bak"
    case $how in
        count-0)
            # Header only: no record at all.
            header=$(od -An -tu2 -j 8 -N2 "$w/gset.bak" | tr -d ' ')
            head -c "$header" "$w/gset.bak" >"$(gset)"
            "$python" "$helper" set-count "$(gset)" 0
            ;;
        cut) head -c $(($(stat -c %s "$w/gset.bak") - 100)) "$w/gset.bak" >"$(gset)" ;;
    esac
    rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3
    [ "$(grep -cxF 'Cannot issue a catalogue name: CTL\_GSET.DBF has no record.' "$w/out.txt")" = 2 ] ||
        fail "$case_name: $(cat "$w/out.txt")"
    cp "$w/gset.bak" "$(gset)"
    rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3 --good
done

# HIGHNDX behind the names already handed out (settings restored from a backup): a name
# the registry holds, or whose catalogue is in DISKINFO, is not issued again.
fresh highndx-behind-registry D E F
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 2)" 1,2,2 --good
"$python" "$helper" set-high "$w" 1
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3
said "$w" 'HIGHNDX 1 is behind the names already issued; CD000003.DBF is the next free one.'
[ "$(records "$(gset)" | cut -d'|' -f3)" = 4 ] || fail "$case_name: HIGHNDX is not 4"
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3 --good

fresh highndx-behind-diskinfo D E
rule_pass "$w" "D=$(disc 1),E=$(disc 1)" 1,1 --good
# A catalogue another copy of the working folder made, copied in.
cp "$w/DISKINFO/CD000001.DBF" "$w/DISKINFO/CD000002.DBF"
cp "$w/DISKINFO/CD000001.CDX" "$w/DISKINFO/CD000002.CDX"
foreign=(--foreign CD000002.DBF --foreign CD000002.CDX)
rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 "${foreign[@]}"
said "$w" 'HIGHNDX 2 is behind the names already issued; CD000003.DBF is the next free one.'
rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good "${foreign[@]}"

# An engine error in one registry record: the record is reported and passed over, the
# lookup goes on, and no listing is matched against it.
fresh registry-memo-pointer D E F
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 2)" 1,2,2 --good
"$python" "$helper" poke "$(cdndx)" 1 ROOTDIR 99999999
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3
grep -q '^Registry record 1 passed over: its ROOTDIR cannot be read (.*)\.$' "$w/out.txt" ||
    fail "$case_name: $(cat "$w/out.txt")"
[ "$(grep -c '^Registry record 1 passed over' "$w/out.txt")" = 1 ] || fail "$case_name: said more than once"
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3 --good

# An engine failure that leaves nothing usable (the memo file gone, so no disc can be
# registered; a disk that fills under a catalogue): the pass stops, names the changer
# records it did not visit and ends with status 3; no number is spent for nothing.
for how in missing block-size-0; do
    fresh "registry-memo-$how" D E F
    rule_pass "$w" "D=$(disc 1),E=$(disc 1),F=$(disc 1)" 1,1,1 --good
    fpt=$(find_ci "$w/CTL" _cdndx.fpt)
    cp "$fpt" "$w/fpt.bak"
    case $how in
        missing) rm "$fpt" ;;
        block-size-0) printf '\0\0' | dd of="$fpt" bs=1 seek=6 conv=notrunc status=none ;;
    esac
    rule_pass "$w" "D=$(disc 2),E=$(disc 1),F=$(disc 3)" 2,1,3
    said "$w" 'Cannot register the disc: CTL\_CDNDX.DBF could not be written.'
    said "$w" 'The pass stopped; changer records not visited: 2 (E:), 3 (F:).'
    cp "$w/fpt.bak" "$fpt"
    rule_pass "$w" "D=$(disc 2),E=$(disc 1),F=$(disc 3)" 2,1,3 --good
done

fresh disk-full D E
limit='trap "" XFSZ; ulimit -f 64;'
rule_pass "$w" "D=$(disc 5),E=$(disc 1)" 5,1
limit=""
said "$w" 'Catalogue not finished, made again on the next pass: DISKINFO\CD000001.DBF'
said "$w" 'The pass stopped; changer records not visited: 2 (E:).'
rule_pass "$w" "D=$(disc 5),E=$(disc 1)" 5,1 --good

# The registry cannot be written (its memo file cannot grow): the disc is not given a
# name, HIGHNDX keeps its number, and no catalogue is attempted under a name that was
# never registered.
fresh registry-unwritable D E F
rule_pass "$w" "D=$(disc 1),E=$(disc 1),F=$(disc 1)" 1,1,1 --good
limit='trap "" XFSZ; ulimit -f 1;'
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3
limit=""
said "$w" 'Cannot register the disc: CTL\_CDNDX.DBF could not be written.'
said "$w" 'The pass stopped; changer records not visited: 3 (F:).'
grep -q 'Aborting' "$w/out.txt" && fail "$case_name: $(cat "$w/out.txt")"
[ "$(records "$(gset)" | cut -d'|' -f3)" = 2 ] || fail "$case_name: a catalogue number was spent"
rule_pass "$w" "D=$(disc 1),E=$(disc 2),F=$(disc 3)" 1,2,3 --good

# A disc whose root cannot be read is told and not identified, so it never passes for
# the empty drive whose catalogue exists; a drive that is not ready stays an empty one.
for bad in cut.iso corrupt-root.iso zero.iso garbage.iso; do
    fresh "unreadable-$bad" D E
    rule_pass "$w" "D=$(disc empty),E=$(disc empty)" -,- --good
    rule_pass "$w" "D=$(disc empty),E=$iso/$bad" -,?
    grep -q 'Skipped: the disc cannot be read, so it is not identified.' "$w/out.txt" ||
        fail "$case_name: $(cat "$w/out.txt")"
    rule_pass "$w" "D=$(disc empty),E=$iso/whole.iso" -,4 --good
done
fresh not-ready D E
rule_pass "$w" "D=$(disc 1),E=$iso/missing.iso" 1,- --good
rule_pass "$w" "D=$(disc 1),E=$iso/missing.iso" 1,- --good

# A registry name that is not a plain NAME.DBF, or blank: said on every pass, no walk
# whose result cannot be kept, nothing left behind.
for bad in CON CD000001 '' '..\EVIL.DBF'; do
    fresh "registry-name-${bad:-blank}" D E
    rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good
    "$python" "$helper" set-name "$w" 1 "$bad"
    rm "$w"/DISKINFO/CD000001.*
    for pass in 1 2; do
        rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2
        if [ -z "$bad" ]; then
            said "$w" 'Skipped: the registry gives no catalogue name for this disc (NDXFILE of record 1 is blank).'
        else
            said "$w" "Skipped: the registry gives no usable catalogue name ($bad)."
        fi
        grep -q '^Indexing' "$w/out.txt" && fail "$case_name: the disc was walked: $(cat "$w/out.txt")"
        [ "$(ls "$w/DISKINFO")" = $'CD000002.CDX\nCD000002.DBF' ] || fail "$case_name: $(ls "$w/DISKINFO")"
    done
    "$python" "$helper" set-name "$w" 1 CD000001.DBF
    rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good
done
# A registry whose NDXFILE cannot hold a whole name: no name is issued at all.
make_options="--registry-name-width 8" fresh registry-name-narrow D
rule_pass "$w" "D=$(disc 1)" 1
said "$w" 'Cannot issue a catalogue name: NDXFILE of CTL\_CDNDX.DBF is 8 wide, less than 12.'

# A changer table whose NDXFILE cannot hold a whole name: the cut name, another
# catalogue's or none, is not written.
make_options="--changer-name-width 8" fresh changer-name-narrow D
rule_pass "$w" "D=$(disc 1)" 1
said "$w" "The changer table's NDXFILE is too narrow: CD000001.DBF is not recorded."

# Leftovers of builds interrupted on discs no longer in the changer are removed; files
# the run did not make are not.
fresh leftovers D E
rule_pass "$w" "D=$(disc 1),E=$(disc 2)" 1,2 --good
mv "$w/DISKINFO/CD000002.DBF" "$w/DISKINFO/_CD000002.DBF"
mv "$w/DISKINFO/CD000002.CDX" "$w/DISKINFO/_CD000002.CDX"
cp "$w/DISKINFO/CD000001.DBF" "$w/DISKINFO/_OTHER.DBF"
cp "$w/DISKINFO/CD000001.DBF" "$w/DISKINFO/_CD000077.DBF"
foreign=(--foreign _OTHER.DBF --foreign _CD000077.DBF)
rule_pass "$w" "D=$(disc 1),E=$(disc 1)" 1,1 --good "${foreign[@]}"
[ "$(ls "$w/DISKINFO")" = $'CD000001.CDX\nCD000001.DBF\n_CD000077.DBF\n_OTHER.DBF' ] ||
    fail "$case_name: $(ls "$w/DISKINFO")"

# A settings table without HIGHNDX: that is what is said, and known discs still verify.
make_options="--no-highndx" fresh no-highndx D E
rule_pass "$w" "D=$(disc 1),E=$(disc 1)" 1,1
[ "$(grep -cxF 'Cannot issue a catalogue name: CTL\_GSET.DBF has no HIGHNDX field.' "$w/out.txt")" = 2 ] ||
    fail "$case_name: $(cat "$w/out.txt")"
grep -q 'too narrow' "$w/out.txt" && fail "$case_name: $(cat "$w/out.txt")"

echo "check_run_rule: ok"
