#!/usr/bin/env bash
# The check-and-index run `tallisk /C` end to end, in temporary working folders:
# control tables written by python3-dbf (as the installer leaves them) and by
# `tallisk-tool init`, discs as ISO images and as host folders, a changer whose
# switching command re-points a symlink, repeated passes, and the failure cases.
# Catalogues are read back with Perl XBase and checked with `tallisk-tool check`.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

# ---------------------------------------------------------------------------
# Discs.
discs="$work/discs"
mkdir -p "$discs"

# E: an ISO image with nested folders, a hidden file, an empty file and folder,
# dates either side of 2000 (odd seconds on one of them).
src="$discs/e-src"
mkdir -p "$src/DATA/2001" "$src/EMPTYDIR"
printf 'hello\n' >"$src/README.TXT"
: >"$src/EMPTY.DAT"
printf 'shh' >"$src/SECRET.TXT"
printf 'old\n' >"$src/DATA/OLD.TXT"
printf 'news!\n' >"$src/DATA/2001/NEWS.TXT"
stamp_tree "$src" '2002-02-02 02:02:02'
touch -d '1995-03-15 14:30:08' "$src/README.TXT"
touch -d '2001-01-01 00:00:01' "$src/EMPTY.DAT"
touch -d '1999-12-31 23:59:59' "$src/DATA/OLD.TXT"
touch -d '2001-01-02 10:00:00' "$src/DATA/2001/NEWS.TXT"
touch -d '2000-02-29 12:00:00' "$src/DATA"
touch -d '1998-08-08 08:08:09' "$src/EMPTYDIR"
make_iso "$discs/e.iso" "$src" -hidden SECRET.TXT
# Mastered again from the same files: another disc with the same root listing.
make_iso "$discs/e-copy.iso" "$src" -hidden SECRET.TXT -V COPY

e_listing=$'DATA02/29/200012:00:00\r\nEMPTY.DAT001/01/200100:00:00\r\nEMPTYDIR08/08/9808:08:08\r\nREADME.TXT603/15/9514:30:08\r\n'

# F: a host folder with long names, dot entries, a deep path, sparse huge files.
f="$discs/f"
deep="LEVELONE/LEVELTWO/LEVEL3XX/LEVEL4XX/LEVEL5XX/LEVEL6XX"
mkdir -p "$f/EMPTY" "$f/$deep" "$f/.cache"
printf 'x' >"$f/.hidden"
printf 'i' >"$f/.cache/INSIDE.TXT"
printf 'abc' >"$f/lower.txt"
printf 'long\n' >"$f/This is a long file name.txt"
printf 'deep\n' >"$f/$deep/DEEP.TXT"
truncate -s 100000000 "$f/BIG.BIN"
truncate -s 99999999 "$f/NINES.BIN"
stamp_tree "$f" '2003-03-03 03:03:03'
touch -d '2010-05-06 07:08:10' "$f/BIG.BIN"
touch -d '1985-07-01 00:00:00' "$f/lower.txt"

# H: an image that is no disc at all.
head -c 100000 /dev/urandom >"$discs/garbage.iso"

# ---------------------------------------------------------------------------
# 1. Tables from the installer (python3-dbf, lower-case host names), HIGHNDX 41.
a="$work/installer"
mkdir -p "$a"
"$python" "$helper" make "$a" --lower --highndx 41 --switch-command 'touch switched-%DRIVE%-%DISKNUM%' \
    --drive E --drive F --drive G --drive H --drive I --drive ';:1'
drives_a="E=$discs/e.iso,F=$f,H=$discs/garbage.iso,I=$discs/e-copy.iso"

run_pass "$a" "$drives_a"
# H holds no disc that can be read: it is told, and not taken for the empty drive G.
sed "s|$discs/||" "$a/out.txt" >"$a/said.txt"
expect_console "$a/said.txt" <<'EOF'


Checking disk changers...
Checking drive E:
Indexing E:\
Indexing E:\DATA\
Indexing E:\DATA\2001\
Indexing E:\EMPTYDIR\
Checking drive F:
Indexing F:\
Indexing F:\EMPTY\
Indexing F:\LEVELONE\
Indexing F:\LEVELONE\LEVELTWO\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\LEVEL5XX\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\LEVEL5XX\LEVEL6XX\
Checking drive G:
Indexing G:\
Checking drive H:
  H: no ISO 9660 disc readable in garbage.iso
Skipped: the disc cannot be read, so it is not identified.
Checking drive I: - verified.
Checking drive ;: Disk 1 - verified.
  Drive letter ";" is not A to Z: no switching command run, the drive is taken as not ready.
EOF

cat_e="$a/DISKINFO/CD000041.DBF"
cat_f="$a/DISKINFO/CD000042.DBF"
cat_g="$a/DISKINFO/CD000043.DBF"
for t in "$cat_e" "$cat_f" "$cat_g"; do
    [ -f "$t" ] && [ -f "${t%.DBF}.CDX" ] || fail "catalogue $t or its index missing"
    tool_check "$t"
done
[ "$(ls "$a/DISKINFO")" = "$(printf '%s\n' CD000041.CDX CD000041.DBF CD000042.CDX CD000042.DBF CD000043.CDX CD000043.DBF)" ] ||
    fail "DISKINFO holds more than the three catalogues: $(ls "$a/DISKINFO")"

# Records in walk order; the tag gives them by name.
diff -u - <(records "$cat_e") <<'EOF' || fail "records of the ISO disc"
NEWS.TXT|\DATA\2001\|6|20010102
OLD.TXT|\DATA\|4|19991231
EMPTY.DAT|\|0|20010101
README.TXT|\|6|19950315
EOF
diff -u - <(tag_order "${cat_e%.DBF}.CDX") <<'EOF' || fail "FILENAME tag of the ISO disc"
EMPTY.DAT 3
NEWS.TXT 1
OLD.TXT 2
README.TXT 4
EOF
diff -u - <(records "$cat_f") <<'EOF' || fail "records of the host folder"
BIG.BIN|\||20100506
DEEP.TXT|\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\LEVEL5XX|5|20030303
LOWER.TXT|\|3|19850701
NINES.BIN|\|99999999|20030303
THISIS~1.TXT|\|5|20030303
EOF
# Readers show an overflowed number as nothing: the stored bytes tell.
diff -u - <("$python" "$helper" raw-field "$cat_f" SIZE) <<'EOF' || fail "SIZE as stored"
********
       5
       3
99999999
       5
EOF
diff -u - <(tag_order "${cat_f%.DBF}.CDX") <<'EOF' || fail "FILENAME tag of the host folder"
BIG.BIN 1
DEEP.TXT 2
LOWER.TXT 3
NINES.BIN 4
THISIS~1.TXT 5
EOF
[ -z "$(records "$cat_g")" ] || fail "the empty drive's catalogue has records"
# The other reader agrees.
[ "$("$python" "$helper" rows "$cat_e")" = "$(records "$cat_e")" ] || fail "python3-dbf reads the catalogue differently"

# The registry: one record per distinct root listing, memos readable by python3-dbf.
diff -u - <("$python" "$helper" names "$a") <<'EOF' || fail "registry names"
CD000041.DBF
CD000042.DBF
CD000043.DBF
EOF
[ "$("$python" "$helper" rootdir "$a" 1 | od -c)" = "$(printf '%s' "$e_listing" | od -c)" ] ||
    fail "root listing of the ISO disc: $("$python" "$helper" rootdir "$a" 1 | od -c)"
f_listing=$'BIG.BIN10000000005/06/201007:08:10\r\nEMPTY03/03/200303:03:02\r\nLEVELONE03/03/200303:03:02\r\n'
f_listing+=$'LOWER.TXT307/01/8500:00:00\r\nNINES.BIN9999999903/03/200303:03:02\r\nTHISIS~1.TXT503/03/200303:03:02\r\n'
[ "$("$python" "$helper" rootdir "$a" 2 | od -c)" = "$(printf '%s' "$f_listing" | od -c)" ] ||
    fail "root listing of the host folder: $("$python" "$helper" rootdir "$a" 2 | od -c)"
[ -z "$("$python" "$helper" rootdir "$a" 3)" ] || fail "the empty drive's listing is not empty"
tool_check "$(find_ci "$a/ctl" _cdndx.dbf)"
[ "$(records "$(find_ci "$a/ctl" _gset.dbf)" | cut -d'|' -f3)" = 44 ] || fail "HIGHNDX is not 44"
diff -u - <(records "$(find_ci "$a/ctl" _mdc.dbf)") <<'EOF' || fail "changer table names"
E|0|CD000041.DBF|drive E
F|0|CD000042.DBF|drive F
G|0|CD000043.DBF|drive G
H|0||drive H
I|0|CD000041.DBF|drive I
;|1|CD000043.DBF|drive ;
EOF

# The odd drive letter never reached the shell, and no file called NUL was made.
[ -z "$(find "$a" -maxdepth 1 -name 'switched-;*')" ] && [ ! -e "$a/switched-" ] ||
    fail "a switching command ran for the drive letter ;: $(ls "$a")"
[ ! -e "$a/NUL" ] && [ ! -e "$a/nul" ] || fail "'> NUL' made a file"

# 2. The second pass only verifies and changes no catalogue and no registry entry.
dump_e=$(records "$cat_e")
dump_f=$(records "$cat_f")
tags_f=$(tag_order "${cat_f%.DBF}.CDX")
before=$(checksums "$a/DISKINFO")
registry_before=$(checksums "$a/ctl" | grep -iv _mdc)
run_pass "$a" "$drives_a"
expect_console <(sed "s|$discs/||" "$a/out.txt") <<'EOF'


Checking disk changers...
Checking drive E: - verified.
Checking drive F: - verified.
Checking drive G: - verified.
Checking drive H:
  H: no ISO 9660 disc readable in garbage.iso
Skipped: the disc cannot be read, so it is not identified.
Checking drive I: - verified.
Checking drive ;: Disk 1 - verified.
  Drive letter ";" is not A to Z: no switching command run, the drive is taken as not ready.
EOF
[ "$(checksums "$a/DISKINFO")" = "$before" ] || fail "the verifying pass changed a catalogue"
[ "$(checksums "$a/ctl" | grep -iv _mdc)" = "$registry_before" ] || fail "the verifying pass changed the registry"

# 3. A deleted catalogue is made again under its old name, with the same contents.
rm "$cat_f"
run_pass "$a" "$drives_a"
expect_console <(sed "s|$discs/||" "$a/out.txt") <<'EOF'


Checking disk changers...
Checking drive E: - verified.
Checking drive F:
Indexing F:\
Indexing F:\EMPTY\
Indexing F:\LEVELONE\
Indexing F:\LEVELONE\LEVELTWO\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\LEVEL5XX\
Indexing F:\LEVELONE\LEVELTWO\LEVEL3XX\LEVEL4XX\LEVEL5XX\LEVEL6XX\
Checking drive G: - verified.
Checking drive H:
  H: no ISO 9660 disc readable in garbage.iso
Skipped: the disc cannot be read, so it is not identified.
Checking drive I: - verified.
Checking drive ;: Disk 1 - verified.
  Drive letter ";" is not A to Z: no switching command run, the drive is taken as not ready.
EOF
[ "$(records "$cat_f")" = "$dump_f" ] || fail "the remade catalogue differs"
[ "$(tag_order "${cat_f%.DBF}.CDX")" = "$tags_f" ] || fail "the remade catalogue's tag differs"
tool_check "$cat_f"
[ "$(records "$(find_ci "$a/ctl" _gset.dbf)" | cut -d'|' -f3)" = 44 ] || fail "remaking issued a new number"

# 4. A registry name that is not a plain file name is refused, and nothing is made
# outside DISKINFO under it.
for bad in '..\EVIL.DBF' 'C:\EVIL.DBF' 'SUB/EVIL.DBF' '..'; do
    "$python" "$helper" set-name "$a" 1 "$bad"
    rm -f "$a"/DISKINFO/CD000041.*
    run_pass "$a" "$drives_a"
    expect_console <(sed "s|$discs/||" "$a/out.txt") <<EOF


Checking disk changers...
Checking drive E:
Skipped: the registry gives no usable catalogue name ($bad).
Checking drive F: - verified.
Checking drive G: - verified.
Checking drive H:
  H: no ISO 9660 disc readable in garbage.iso
Skipped: the disc cannot be read, so it is not identified.
Checking drive I:
Skipped: the registry gives no usable catalogue name ($bad).
Checking drive ;: Disk 1 - verified.
  Drive letter ";" is not A to Z: no switching command run, the drive is taken as not ready.
EOF
    [ -z "$(find "$work" -iname '*evil*')" ] || fail "a catalogue was made outside DISKINFO for $bad"
    [ "$(ls "$a/DISKINFO")" = "$(printf '%s\n' CD000042.CDX CD000042.DBF CD000043.CDX CD000043.DBF)" ] ||
        fail "DISKINFO after the refused name $bad: $(ls "$a/DISKINFO")"
    records "$(find_ci "$a/ctl" _mdc.dbf)" | grep -q '^E|0|CD000041.DBF|' || fail "E's changer entry lost its name"
done

# ---------------------------------------------------------------------------
# 5. Tables from `tallisk-tool init`, a three-disc changer behind a symlink.
b="$work/tool"
mkdir -p "$b/discs"
for n in 1 2 3; do
    s="$b/discs/src$n"
    mkdir -p "$s"
    printf 'disc %s\n' "$n" >"$s/VOL$n.TXT"
    if [ "$n" != 3 ]; then
        mkdir -p "$s/SUB"
        printf 'z%s\n' "$n" >"$s/SUB/Z$n.TXT"
    fi
    if [ "$n" = 2 ]; then
        mkdir -p "$s/SUB/DEEPER"
        printf 'c\n' >"$s/SUB/DEEPER/C.TXT"
    fi
    stamp_tree "$s" "200$n-0$n-0$n 1$n:00:00"
    xorriso -report_about SORRY -as mkisofs -V "DISC$n" -o "$b/discs/disc$n.iso" "$s" 2>/dev/null
done
"$tool" init "$b" --switch-command 'ln -sfn discs/disc%DISKNUM%.iso changer.iso' >/dev/null
for n in 1 2 3; do "$tool" add-drive "$b" G "$n" >/dev/null; done
drives_b="G=$b/changer.iso"

run_pass "$b" "$drives_b"
expect_console "$b/out.txt" <<'EOF'


Checking disk changers...
Checking drive G: Disk 1
Indexing G:\
Indexing G:\SUB\
Checking drive G: Disk 2
Indexing G:\
Indexing G:\SUB\
Indexing G:\SUB\DEEPER\
Checking drive G: Disk 3
Indexing G:\
EOF
[ "$(readlink "$b/changer.iso")" = discs/disc3.iso ] || fail "the changer was not switched to disc 3"
[ ! -e "$b/NUL" ] || fail "'> NUL' made a file"
mdc_b=$(find_ci "$(find_ci "$b" ctl)" _mdc.dbf)
names_b=$(records "$mdc_b" | cut -d'|' -f3)
[ "$(printf '%s\n' "$names_b" | sort -u | wc -l)" = 3 ] || fail "the three discs did not get three names: $names_b"
disc2=$(printf '%s\n' "$names_b" | sed -n 2p)
cat2="$b/DISKINFO/$disc2"
diff -u - <(records "$cat2") <<'EOF' || fail "records of changer disc 2"
C.TXT|\SUB\DEEPER\|2|20020202
Z2.TXT|\SUB\|3|20020202
VOL2.TXT|\|7|20020202
EOF
# Record order is the walk's (SUB comes before VOL2.TXT on the disc); the tag sorts.
diff -u - <(tag_order "${cat2%.DBF}.CDX") <<'EOF' || fail "FILENAME tag of changer disc 2"
C.TXT 1
VOL2.TXT 3
Z2.TXT 2
EOF
for t in $names_b; do tool_check "$b/DISKINFO/$t"; done
dump2=$(records "$cat2")

run_pass "$b" "$drives_b"
expect_console "$b/out.txt" <<'EOF'


Checking disk changers...
Checking drive G: Disk 1 - verified.
Checking drive G: Disk 2 - verified.
Checking drive G: Disk 3 - verified.
EOF

# Only the table deleted, its old index left behind: rebuilt, index replaced.
rm "$cat2"
run_pass "$b" "$drives_b"
expect_console "$b/out.txt" <<'EOF'


Checking disk changers...
Checking drive G: Disk 1 - verified.
Checking drive G: Disk 2
Indexing G:\
Indexing G:\SUB\
Indexing G:\SUB\DEEPER\
Checking drive G: Disk 3 - verified.
EOF
[ "$(records "$cat2")" = "$dump2" ] || fail "changer disc 2 remade differently"
tool_check "$cat2"

# ---------------------------------------------------------------------------
# 6. No changer table: nothing is written and nothing is made.
c="$work/no-changers"
mkdir -p "$c"
"$python" "$helper" make "$c" --no-changer-table
run_pass "$c" "E=$discs/e.iso"
[ ! -s "$c/out.txt" ] || fail "output without a changer table: $(cat "$c/out.txt")"
[ ! -e "$c/DISKINFO" ] || fail "DISKINFO made without a changer table"
mkdir -p "$c/empty" && run_pass "$c/empty" ""
[ ! -s "$c/empty/out.txt" ] && [ -z "$(ls "$c/empty" | grep -v -e out.txt -e err.txt)" ] ||
    fail "a folder without control tables was touched"

# An empty changer table: the heading, an empty DISKINFO, nothing else.
d="$work/empty-changers"
mkdir -p "$d"
"$python" "$helper" make "$d"
run_pass "$d" "E=$discs/e.iso"
expect_console "$d/out.txt" <<'EOF'


Checking disk changers...
EOF
[ -d "$d/DISKINFO" ] && [ -z "$(ls "$d/DISKINFO")" ] || fail "DISKINFO missing or not empty"

# ---------------------------------------------------------------------------
# 7. Drives that are not ready, and discs that cannot be read, with no terminal and no
# keyboard: the run finishes by itself. A drive that is not ready is an empty drive and
# says why under its line; a disc that is there but cannot be read is told and not
# identified, so it never passes for the empty drive. Mapped by relative names, so the
# messages are the same in every temporary folder.
u="$work/unreadable"
mkdir -p "$u"
mkfifo "$u/fifo.iso"
: >"$u/zero.iso"
cp "$discs/garbage.iso" "$u/garbage.iso"
while IFS='|' read -r target kind notice; do
    rm -rf "$u/CTL" "$u/DISKINFO"
    "$python" "$helper" make "$u" --drive E --drive F
    status=0
    (cd "$u" && TALLISK_DRIVES="E=$target,F=$target" timeout 60 "$tallisk" /C </dev/null >log) || status=$?
    [ "$status" = 0 ] || fail "tallisk /C with drive $target ended with status $status"
    if [ "$kind" = not-ready ]; then
        expect_console "$u/log" <<EOF


Checking disk changers...
Checking drive E:
Indexing E:\\
  E: $notice
Checking drive F: - verified.
EOF
    else
        expect_console "$u/log" <<EOF


Checking disk changers...
Checking drive E:
  E: $notice
Skipped: the disc cannot be read, so it is not identified.
Checking drive F:
  F: $notice
Skipped: the disc cannot be read, so it is not identified.
EOF
        [ -z "$(ls "$u/DISKINFO")" ] || fail "$target: a catalogue was made: $(ls "$u/DISKINFO")"
        [ -z "$("$python" "$helper" names "$u")" ] || fail "$target: the unreadable disc was registered"
    fi
done <<'EOF'
fifo.iso|not-ready|not ready: fifo.iso: not a disc image or device
missing.iso|not-ready|not ready: missing.iso: No such file or directory
/dev/null|not-ready|not ready: /dev/null: not a disc image or device
zero.iso|unreadable|no ISO 9660 disc readable in zero.iso
garbage.iso|unreadable|no ISO 9660 disc readable in garbage.iso
EOF

# 8. A catalogue that cannot be created (DISKINFO is a file): the engine's report,
# then the run ends, without waiting for a key that never comes, names the changer
# record it did not visit and says by its status that the pass did not finish. The
# registry entry and the changer record's name stay.
x="$work/cannot-create"
mkdir -p "$x"
"$python" "$helper" make "$x" --drive E --drive F
: >"$x/DISKINFO"
status=0
(cd "$x" && TALLISK_DRIVES="E=$discs/e.iso,F=$f" timeout 60 "$tallisk" /C </dev/null >log) || status=$?
[ "$status" = 3 ] || fail "tallisk /C that cannot create a catalogue ended with status $status"
expect_console <(head -4 "$x/log") <<'EOF'


Checking disk changers...
Checking drive E:
EOF
grep -q 'cannot create' <(sed '1,4d;$d' "$x/log") || fail "no report from the engine: $(cat "$x/log")"
[ "$(sed -e '/^$/d' "$x/log" | tail -2)" = 'Aborting: cannot create DISKINFO\CD000001.DBF
The pass stopped; changer records not visited: 2 (F:).' ] || fail "no abort lines: $(cat "$x/log")"
grep -q 'Checking drive F' "$x/log" && fail "the run went on after the abort"
[ "$("$python" "$helper" names "$x")" = CD000001.DBF ] || fail "the registry entry was lost"
records "$(find_ci "$x/CTL" _mdc.dbf)" | grep -q '^E|0|CD000001.DBF|' || fail "the changer record's name was lost"

# 9. A log reader that goes away at once: the run still catalogues every disc, closes
# its tables and ends with status 0.
p="$work/pipe-closed"
mkdir -p "$p"
"$python" "$helper" make "$p" --drive E --drive F
(cd "$p" && TALLISK_DRIVES="E=$discs/e.iso,F=$f" timeout 60 "$tallisk" /C </dev/null | head -c 1 >/dev/null;
    echo "${PIPESTATUS[0]}" >status)
[ "$(cat "$p/status")" = 0 ] || fail "with its reader gone the run ended with status $(cat "$p/status")"
[ "$(ls "$p/DISKINFO")" = $'CD000001.CDX\nCD000001.DBF\nCD000002.CDX\nCD000002.DBF' ] ||
    fail "with its reader gone: $(ls "$p/DISKINFO")"
records "$(find_ci "$p/CTL" _mdc.dbf)" | grep -q '^F|0|CD000002.DBF|' || fail "the last changer record lost its name"

echo "check_run: ok"
