#!/usr/bin/env bash
# Builds one preset (default release) and its Debian package; prints the package's path.
#   scripts/package.sh [PRESET]
set -euo pipefail
preset=${1:-release}
cd "$(dirname "$0")/.."
scripts/build.sh "$preset" >&2
rm -f build/"$preset"/tallisk_*.deb
(cd "build/$preset" && cpack -G DEB >&2)
ls "$PWD"/build/"$preset"/tallisk_*.deb
