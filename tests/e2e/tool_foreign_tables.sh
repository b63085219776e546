#!/usr/bin/env bash
# tallisk-tool on tables made by other xBase software: dump in tag order agrees with
# Perl XBase's walk of the same tag, and check names the stale record of a stale tag.
source "$(dirname "$0")/lib.bash"
foreign_samples
e2e_start "${1:?build directory}"

cp "$samples/fox-rooms/rooms.dbf" "$samples/fox-rooms/rooms.cdx" "$work/"
ours=$("$tool" dump "$work/rooms.dbf" --tag ROOMNAME | grep -E '^[0-9]+ ' | awk '{print $1}')
theirs=$(index_dump --type=char "$work/rooms.cdx" ROOMNAME | awk '{print $NF}')
[ -n "$ours" ] || fail "dump by tag printed no records"
[ "$ours" = "$theirs" ] || fail "tag order differs from index_dump"

cp "$samples/vfp-cp936-app/Mast.DBF" "$samples/vfp-cp936-app/Mast.CDX" "$work/"
if out=$("$tool" check "$work/Mast.DBF"); then fail "stale index passed the check"; fi
grep -q 'record 5' <<<"$out" || fail "stale index not named: $out"
echo "tool_foreign_tables: ok"
