#!/bin/bash
# iso_make_discs.sh OUTDIR - small ISO 9660 test discs for the DOS search tests.
set -euo pipefail
export TZ=America/New_York          # genisoimage records local time + offset of this zone
OUT=${1:?output dir}; mkdir -p "$OUT"; cd "$OUT"
rm -rf src sort patch ./*.iso        # a folder kept from an earlier run starts afresh
f() { mkdir -p "$(dirname "$1")"; printf '%s' "$2" > "$1"; }

f src/README.TXT 'hello world
'
: > src/EMPTY.DAT
f src/NOEXT x;  f src/SECRET.TXT shh;  f src/OLD.TXT o;  f src/FUTURE.TXT f;  f src/Y2038.TXT y
mkdir -p src/EMPTYDIR
f src/HIDDIR/INSIDE.TXT i
f src/DIR1/A.TXT a
f src/DIR1/DIR2/DIR3/DIR4/DIR5/DIR6/DIR7/L8.TXT level8
f src/DIR1/DIR2/DIR3/DIR4/DIR5/DIR6/DIR7/DIR8/DEEP.TXT level9
for n in 'This is a long file name.txt' 'another long file name.text' lower.txt \
         MiXeD.Case.Name.tar.gz file-with-dash.c 'name with spaces' .dotfile \
         collision_aaaa1.txt collision_aaaa2.txt very.long.extension.jpeg; do f "src/LONG/$n" "$n"; done
mkdir -p 'src/LONG/Lower Dir Name'
for i in $(seq -w 1 200); do f "src/MANY/F$i.TXT" "$i"; done   # a directory of several sectors
find src -depth -exec touch -h -d '2002-02-02 02:02:02' {} +
touch -d '1995-06-15 14:30:45' src/README.TXT    # odd seconds; summer time (offset -16)
touch -d '2001-01-01 00:00:01' src/EMPTY.DAT
touch -d '1999-12-31 23:59:59' src/NOEXT
touch -d '2000-02-29 12:00:00' src/SECRET.TXT
touch -d '1979-12-31 23:59:58' src/OLD.TXT       # before the DOS epoch
touch -d '2108-01-01 00:00:00' src/FUTURE.TXT    # after the last DOS year
touch -d '2040-07-04 06:07:08' src/Y2038.TXT     # past 32-bit time_t
touch -d '1996-01-01 10:00:00' src/DIR1/A.TXT
touch -d '1998-08-08 08:08:08' src/EMPTYDIR

for n in A-B.TXT A.TXT AB.TXT 'A!.TXT' A.B A_.TXT; do f "sort/$n" x; done
f patch/A.TXT aaa; f patch/B.TXT bbbbb; f patch/C.TXT ccccccc; mkdir -p patch/SUB/INNER patch/SUB/OTHER
touch -d '1997-07-07 07:07:06' patch/A.TXT patch/B.TXT patch/C.TXT

G="genisoimage -quiet"
$G -V PLAIN  -hidden SECRET.TXT -hidden HIDDIR       -o plain.iso  src 2>/dev/null
$G -V RRJ    -r -J -hidden SECRET.TXT -hidden HIDDIR -o rrj.iso    src 2>/dev/null
$G -V LEVEL2 -iso-level 2                            -o level2.iso src/LONG 2>/dev/null
$G -V SORT   -relaxed-filenames                      -o sort.iso   sort 2>/dev/null
$G -V PATCH                                          -o patch.iso  patch
xorriso -report_about SORRY -as mkisofs -V XM        -o xm.iso     src 2>/dev/null
