#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the format check, the normal
# build with clang-tidy, the AddressSanitizer + UBSan build, the Debian package as
# installed, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Tables made by other xBase software; the tests that read them skip without them, except
# under CI (CI=true), which always has them.
samples=${TALLISK_FOREIGN_SAMPLES:-../shared/fixtures/foreign}
[[ $samples = /* ]] || samples="$PWD/$samples"
if [ ! -d "$samples" ]; then
  if [ "${CI:-}" = true ]; then
    echo "foreign sample tables not found at $samples, and CI=true needs them"
    exit 1
  fi
  echo "== foreign sample tables not found at $samples: the tests that read them are skipped" \
      "(set TALLISK_FOREIGN_SAMPLES to their folder to run them)"
fi

echo "== format check, every source in the build lists"
scripts/format.sh --check
scripts/check_sources.sh

for preset in dev asan; do
  echo "== build and test: $preset"
  scripts/build.sh "$preset"
  (cd "build/$preset" && ctest --no-tests=error --output-on-failure -j"$(nproc)")
  if [ "$preset" = dev ]; then
    echo "== clang-tidy"
    scripts/tidy.sh
  fi
done

echo "== package: install, run, manual pages, lintian, systemd units"
scripts/package_check.sh dev

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz (bounded)"
  scripts/fuzz.sh
fi
echo "All tests passed."
