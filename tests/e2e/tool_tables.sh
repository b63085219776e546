#!/usr/bin/env bash
# tallisk-tool end to end: control tables made by init read back by Perl XBase and
# python3-dbf; dump in record order; check passes good tables and fails a cut one
# with a message. Tables made by other xBase software: tool_foreign_tables.sh.
set -euo pipefail
build=${1:?build directory}
tool="$build/app/tallisk-tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" init "$work/run" --switch-command 'changer %DRIVE% %DISKNUM%' >/dev/null
for table in _GSET.DBF _CDNDX.DBF _CDNDX.FPT _MDC.DBF; do
  [ -f "$work/run/CTL/$table" ] || fail "init did not make $table"
done
if "$tool" init "$work/run" 2>/dev/null; then fail "init overwrote existing tables"; fi
"$tool" add-drive "$work/run" d 0
"$tool" add-drive "$work/run" E 12

[ "$(dbf_dump "$work/run/CTL/_GSET.DBF")" = "changer %DRIVE% %DISKNUM%:1" ] || fail "settings record"
[ "$(dbf_dump "$work/run/CTL/_MDC.DBF")" = $'D:0:\nE:12:' ] || fail "changer records"
py=$(/usr/bin/python3 - "$work/run/CTL" <<'PY'
import dbf, sys
for name in ("_GSET", "_CDNDX", "_MDC"):
    t = dbf.Table(sys.argv[1] + "/" + name + ".DBF"); t.open()
    print(name, hex(t._meta.header.version), len(t), ",".join(t.field_names))
PY
)
expected=$'_GSET 0x3 1 xdisk_cmd,highndx\n_CDNDX 0xf5 0 rootdir,ndxfile\n_MDC 0x3 2 driveltr,disknum,ndxfile'
[ "$py" = "$expected" ] || fail "python3-dbf saw: $py"

"$tool" dump "$work/run/CTL/_MDC.DBF" | grep -qx '2   E|12|' || fail "dump of the changer table"
for table in _GSET _CDNDX _MDC; do
  "$tool" check "$work/run/CTL/$table.DBF" | grep -q '^OK: ' || fail "check of $table"
done

# A cut table fails the check with a reason.
head -c 20 "$work/run/CTL/_MDC.DBF" >"$work/cut.dbf"
if out=$("$tool" check "$work/cut.dbf" 2>&1); then fail "cut table passed the check"; fi
grep -q 'not a valid table' <<<"$out" || fail "cut table message: $out"
echo "tool_tables: ok"
