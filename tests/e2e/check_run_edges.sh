#!/usr/bin/env bash
# The check-and-index run at its edges: an ISO disc whose directory records hold
# impossible times of day; host names in notices that hold line breaks or
# characters beyond code page 437; what the switching command writes, shown under
# the drive's line and never inside it or on our standard error; drive letters
# that are not A to Z, which never reach the shell.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

# 1. A file recorded at hour 25 of a real day keeps its date: DATE in the
# catalogue, the date in the root listing, and 00:00:00 for the time.
src="$work/dates-src"
mkdir -p "$src"
printf 'hello\n' >"$src/README.TXT"
printf 'fine\n' >"$src/FINE.TXT"
touch -d '1995-03-15 14:30:08' "$src/README.TXT"
touch -d '2001-01-02 10:00:00' "$src/FINE.TXT" "$src"
make_iso "$work/dates.iso" "$src"
# The recording time sits 18 bytes into the directory record: year since 1900,
# month, day, hour, minute, second, zone. The record starts 33 bytes before its name.
"$python" - "$work/dates.iso" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
name = data.find(b'README.TXT;1')
assert name > 0 and data.find(b'README.TXT;1', name + 1) < 0
time = name - 33 + 18
assert bytes(data[time:time + 6]) == bytes([95, 3, 15, 14, 30, 8])
data[time + 3] = 25
open(sys.argv[1], 'wb').write(data)
PY
d="$work/dates"
mkdir -p "$d"
"$python" "$helper" make "$d" --drive E
run_pass "$d" "E=$work/dates.iso"
diff -u - <(records "$d/DISKINFO/CD000001.DBF") <<'EOF' || fail "dates in the catalogue"
FINE.TXT|\|5|20010102
README.TXT|\|6|19950315
EOF
[ "$("$python" "$helper" rootdir "$d" 1 | od -c)" = \
  "$(printf 'FINE.TXT501/02/200110:00:00\r\nREADME.TXT603/15/9500:00:00\r\n' | od -c)" ] ||
    fail "root listing: $("$python" "$helper" rootdir "$d" 1 | od -c)"

# 2. Notices about host names: one line each, a line break shown as \n, a letter
# code page 437 has shown as itself, others as \u escapes.
f="$work/names"
mkdir -p "$f" "$work/elsewhere"
printf 'a\n' >"$f/A.TXT"
ln -s /nonexistent "$f/bad"$'\n'"name"
ln -s ../elsewhere "$f/Überdir"
ln -s /nonexistent "$f/中文"
n="$work/notices"
mkdir -p "$n"
"$python" "$helper" make "$n" --drive F
run_pass "$n" "F=$f"
expect_console "$n/out.txt" <<'EOF'


Checking disk changers...
Checking drive F:
Indexing F:\
  F:\bad\nname: link to nothing; left out
  F:\\u4E2D\u6587: link to nothing; left out
  F:\Überdir: link to a directory; not followed
EOF

# 3. The switching command's output. Without a ">" of its own the template gets
# " > NUL": its standard output is discarded, its standard error shown. With its own
# redirection, whatever it leaves alone is shown. Lines are escaped like notices;
# the last one needs no line end.
chg="$work/chg"
cat >"$chg" <<'CHG'
#!/bin/sh
echo "switched $1 to $2"
echo "chg: slot $2 is slow" >&2
printf 'tab\there caf\303\251 \033[1m\n'
printf 'no line end'
CHG
chmod +x "$chg"
mkdir -p "$work/disc"
printf 'x\n' >"$work/disc/X.TXT"
s="$work/switch-plain"
mkdir -p "$s"
"$python" "$helper" make "$s" --switch-command "$chg %DRIVE% %DISKNUM%" --drive E:3 --drive E:4
run_pass "$s" "E=$work/disc"
expect_console "$s/out.txt" <<'EOF'


Checking disk changers...
Checking drive E: Disk 3
  chg: slot 3 is slow
Indexing E:\
Checking drive E: Disk 4 - verified.
  chg: slot 4 is slow
EOF
s="$work/switch-redirected"
mkdir -p "$s"
"$python" "$helper" make "$s" --switch-command "$chg %DRIVE% %DISKNUM% 2>>err.log" --drive E:3
run_pass "$s" "E=$work/disc"
expect_console "$s/out.txt" <<'EOF'


Checking disk changers...
Checking drive E: Disk 3
  switched E to 3
  tab\there café \x1B[1m
  no line end
Indexing E:\
EOF
[ "$(cat "$s/err.log")" = "chg: slot 3 is slow" ] || fail "the template's own redirection: $(cat "$s/err.log")"

# 4. A template that quotes %DRIVE% itself: a letter ";" would turn its quotes
# inside out ('';'') and the shell would run another command. Such a record runs
# no command, says why, and its drive is not ready (empty, so registered as an
# empty disc, like any empty drive).
q="$work/quoting"
mkdir -p "$q"
"$python" "$helper" make "$q" --switch-command "echo 'slot of %DRIVE%'; touch 'ran-%DISKNUM%'" \
    --drive E:2 --drive ';:1' --drive "':3"
run_pass "$q" "E=$work/disc"
expect_console "$q/out.txt" <<'EOF'


Checking disk changers...
Checking drive E: Disk 2
  slot of E
Indexing E:\
Checking drive ;: Disk 1
  Drive letter ";" is not A to Z: no switching command run, the drive is taken as not ready.
Indexing ;:\
Checking drive ': Disk 3 - verified.
  Drive letter "'" is not A to Z: no switching command run, the drive is taken as not ready.
EOF
[ "$(cd "$q" && ls -d ran-* 2>/dev/null)" = ran-2 ] || fail "commands run: $(cd "$q" && ls -d ran-* 2>/dev/null)"

echo "check_run_edges: ok"
