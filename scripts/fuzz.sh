#!/usr/bin/env bash
# Builds the xBase fuzz target, fuzzes for a bounded time from the starting corpus,
# then replays every input ever kept in fuzz/regressions/. A new crash or timeout
# is saved there (commit it) and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-50}
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target xbase_fuzz
fuzzer=build/fuzz/fuzz/xbase_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work"/
mkdir -p fuzz/regressions
echo "== fuzzing for ${seconds}s"
"$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
    -artifact_prefix=fuzz/regressions/ -print_final_stats=1 "$work" 2>&1 | tail -n 15
shopt -s nullglob
regressions=(fuzz/regressions/*)
if ((${#regressions[@]})); then
  echo "== replaying ${#regressions[@]} regression inputs"
  "$fuzzer" -timeout=10 "${regressions[@]}" >/dev/null 2>&1 || {
    echo "a regression input fails again"; "$fuzzer" -timeout=10 "${regressions[@]}" 2>&1 | tail -n 30; exit 1; }
fi
echo "fuzz: ok"
