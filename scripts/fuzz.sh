#!/usr/bin/env bash
# Builds the fuzz targets, fuzzes each for a bounded time from its starting corpus, then
# replays every input ever kept in its regressions folder. A new crash or timeout is
# saved there (commit it) and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-50}
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target xbase_fuzz iso_fuzz

# fuzz TARGET CORPUS REGRESSIONS SECONDS
fuzz() {
  local fuzzer=build/fuzz/fuzz/$1 corpus=$2 kept=$3 time=$4 work
  work=$(mktemp -d)
  cp "$corpus"/* "$work"/
  mkdir -p "$kept"
  echo "== fuzzing $1 for ${time}s"
  "$fuzzer" -max_total_time="$time" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix="$kept/" -print_final_stats=1 "$work" 2>&1 | tail -n 15
  rm -rf "$work"
  shopt -s nullglob
  local regressions=("$kept"/*)
  if ((${#regressions[@]})); then
    echo "== replaying ${#regressions[@]} regression inputs of $1"
    "$fuzzer" -timeout=10 "${regressions[@]}" >/dev/null 2>&1 || {
      echo "a regression input of $1 fails again"
      "$fuzzer" -timeout=10 "${regressions[@]}" 2>&1 | tail -n 30; exit 1; }
  fi
}

# The table formats have far more to explore than a disc's directories.
fuzz xbase_fuzz fuzz/corpus fuzz/regressions $((seconds * 4 / 5))
fuzz iso_fuzz fuzz/iso_corpus fuzz/iso_regressions $((seconds - seconds * 4 / 5))
echo "fuzz: ok"
