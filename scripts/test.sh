#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the normal build, the
# AddressSanitizer + UBSan build, the format check and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== format check"
scripts/format.sh --check

for preset in dev asan; do
  echo "== build and test: $preset"
  scripts/build.sh "$preset"
  (cd "build/$preset" && ctest --no-tests=error --output-on-failure -j"$(nproc)")
done

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz (bounded)"
  scripts/fuzz.sh
fi
echo "All tests passed."
