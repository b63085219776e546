#!/usr/bin/env bash
# Sets up, builds, and runs the check-and-index run on a demo workspace in ./demo
# (made by scripts/demo_library.sh: a three-disc changer on drive G and a plain drive
# F). Two passes: the first catalogues, the second only verifies.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh dev
app="$PWD/build/dev/app"

rm -rf demo
TALLISK_DRIVES=$(scripts/demo_library.sh "$app/tallisk-tool" demo)
export TALLISK_DRIVES TZ=UTC
cd demo

echo
echo "== First pass: every disc is new and gets catalogued"
"$app/tallisk" /C
echo
echo "== Second pass: every disc is known, nothing is read again"
"$app/tallisk" /C
echo
echo "== The changer table now names each disc's catalogue"
"$app/tallisk-tool" dump CTL/_MDC.DBF
echo
echo "== Disc 2's catalogue, by file name"
"$app/tallisk-tool" dump "DISKINFO/$(sed -n 2p < <("$app/tallisk-tool" dump CTL/_MDC.DBF |
    grep -o 'CD[0-9]*\.DBF'))" --tag FILENAME
echo
echo "The workspace is in ./demo; run it again with:"
echo "  cd demo && TALLISK_DRIVES=\"$TALLISK_DRIVES\" ../build/dev/app/tallisk /C"
