#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the program's own sources with the
# dev build's compile commands, one file per core at a time; any finding fails.
# scripts/tidy.sh [FILE...] checks only the files named.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/dev
[ -f "$build/compile_commands.json" ] || cmake --preset dev >/dev/null
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -co --exclude-standard -- \
      'app/*.cpp' 'config/*.cpp' 'console/*.cpp' 'data/*.cpp' 'platform/*.cpp' 'tui/*.cpp')
fi
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
# GCC's own warning options mean nothing to clang's front end.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c \
    'clang-tidy -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" >"$3/$(echo "$2" | tr / _)" 2>&1 ||
     echo "$2" >>"$3/failed"' sh "$build" {} "$log"
if [ -f "$log/failed" ]; then
  for f in $(sort "$log/failed"); do grep -E -A3 ': (error|warning):' "$log/$(echo "$f" | tr / _)" || cat "$log/$(echo "$f" | tr / _)"; done
  echo "clang-tidy: findings in $(wc -l <"$log/failed") files"
  exit 1
fi
echo "clang-tidy: ${#files[@]} files clean"
