#!/usr/bin/env bash
# Control tables whose headers another program (or a crash) damaged: a registry
# whose record count is below the records its file holds, and a memo file whose
# next-free block lies far past its end. The pass says what it found and repaired,
# keeps every known disc's mapping, registers the new disc after the hidden record,
# and grows the memo file by the new listing alone. Read back by python3-dbf.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

for letter in e f g; do
    mkdir -p "$work/$letter"
    printf '%s\n' "$letter" >"$work/$letter/$letter.TXT"
done
stamp_tree "$work" '2001-02-03 04:05:06'
drives="E=$work/e,F=$work/f,G=$work/g"

w="$work/w"
"$tool" init "$w" >/dev/null
"$tool" add-drive "$w" E 0
"$tool" add-drive "$w" F 0
run_pass "$w" "$drives"

# F's registration hidden behind a count of 1; the memo file's next free block huge.
"$python" - "$w/CTL" <<'PY'
import struct, sys
def patch(path, at, fmt, value):
    data = bytearray(open(path, "rb").read())
    data[at:at + 4] = struct.pack(fmt, value)
    open(path, "wb").write(data)
patch(sys.argv[1] + "/_CDNDX.DBF", 4, "<I", 1)
patch(sys.argv[1] + "/_CDNDX.FPT", 0, ">I", 0xFFFFFFF0)
PY
memo_before=$(stat -c %s "$w/CTL/_CDNDX.FPT")
"$tool" add-drive "$w" G 0

run_pass "$w" "$drives"
expect_console "$w/out.txt" <<'EOF2'


Checking disk changers...
Warning: CTL/_CDNDX.FPT: memo header gives block 4294967280 as the next free one, past the end of the file (10 blocks); repaired to 10, the end of the file
Warning: CTL/_CDNDX.DBF: header says 1 records but the file holds 1 more after them; counted, and the header's count repaired
Checking drive E: - verified.
Checking drive F: - verified.
Checking drive G:
Indexing G:\
EOF2
[ "$("$python" "$helper" names "$w")" = $'CD000001.DBF\nCD000002.DBF\nCD000003.DBF' ] ||
    fail "registry after the pass: $("$python" "$helper" names "$w")"
[ "$("$python" "$helper" rootdir "$w" 2)" = $'F.TXT202/03/200104:05:06\r' ] ||
    fail "F's listing was overwritten: $("$python" "$helper" rootdir "$w" 2 | od -c | head -3)"
[ "$("$python" "$helper" rows "$w/CTL/_MDC.DBF")" = $'E|0|CD000001.DBF\nF|0|CD000002.DBF\nG|0|CD000003.DBF' ] ||
    fail "changer table: $("$python" "$helper" rows "$w/CTL/_MDC.DBF")"
memo_after=$(stat -c %s "$w/CTL/_CDNDX.FPT")
[ "$memo_after" -le $((memo_before + 128)) ] ||
    fail "memo file grew from $memo_before to $memo_after bytes for one short listing"
tool_check "$w/CTL/_CDNDX.DBF"

# Repaired for good: the next pass has nothing to say.
run_pass "$w" "$drives"
expect_console "$w/out.txt" <<'EOF2'


Checking disk changers...
Checking drive E: - verified.
Checking drive F: - verified.
Checking drive G: - verified.
EOF2

echo "check_run_damaged_headers: OK"
