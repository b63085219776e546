#!/usr/bin/env bash
# Makes the demo library in DIR with the given tallisk-tool: control tables, a
# three-disc changer on drive G (its switching command re-points a symlink between
# three ISO images) and a plain drive F (a folder). Prints the TALLISK_DRIVES value.
#   scripts/demo_library.sh TALLISK_TOOL DIR
set -euo pipefail
tool=${1:?tallisk-tool}
dir=${2:?working folder}
mkdir -p "$dir/discs"
cd "$dir"
export TZ=UTC

# Three small discs for the changer, mastered as the DOS era did (ISO level 1).
file() { mkdir -p "$(dirname "$1")" && printf '%s\n' "$2" >"$1"; }
file src1/README.TXT "Holiday photos, summer 1995"
file src1/PHOTOS/BEACH.JPG "(a beach)"
file src1/PHOTOS/HARBOUR.JPG "(a harbour)"
file src2/README.TXT "Office archive 2001"
file src2/LETTERS/2001/JANUARY.DOC "Dear all,"
file src2/LETTERS/2001/MARCH.DOC "Minutes"
file src2/BUDGET.XLS "1,2,3"
file src3/README.TXT "Sound effects"
file src3/WAVES/RAIN.WAV "pitter"
file src3/WAVES/THUNDER.WAV "boom"
find src1 -exec touch -d '1995-08-14 09:30:00' {} +
find src2 -exec touch -d '2001-03-30 17:45:00' {} +
find src3 -exec touch -d '1998-11-02 12:00:00' {} +
for n in 1 2 3; do genisoimage -quiet -V "DEMO$n" -o "discs/disc$n.iso" "src$n"; done
rm -rf src1 src2 src3

# Drive F: a folder standing in for a disc, long names and all.
file folder/"Read me first.txt" "Welcome"
file folder/tools/setup.exe "MZ"
file folder/tools/"user guide.pdf" "%PDF"
find folder -exec touch -d '2004-06-01 08:00:00' {} +

"$tool" init . --switch-command 'ln -sfn discs/disc%DISKNUM%.iso changer-%DRIVE%.iso' >&2
for n in 1 2 3; do "$tool" add-drive . G "$n" >&2; done
"$tool" add-drive . F 0 >&2
echo "F=$PWD/folder,G=$PWD/changer-G.iso"
