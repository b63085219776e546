#!/usr/bin/env bash
# Every source file and end-to-end script in git is named in a CMakeLists.txt: the build
# lists its files by hand, so a file nobody added would silently not be built or run.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while IFS= read -r file; do
  dir=${file%%/*}
  case $file in
    tests/e2e/*.sh) name=$(basename "$file" .sh) list=tests/CMakeLists.txt ;;
    tests/e2e/*.cpp) name=${file#tests/} list=tests/CMakeLists.txt ;;
    tests/*) name=${file#tests/} list=tests/CMakeLists.txt ;;
    bench/*) name=$(basename "$file" .cpp) list=bench/CMakeLists.txt ;;
    *) name=${file#"$dir"/} list=$dir/CMakeLists.txt ;;
  esac
  grep -qwF -- "$name" "$list" 2>/dev/null || { echo "not in $list: $file"; missing=1; }
done < <(git ls-files -co --exclude-standard -- '*.cpp' 'tests/e2e/*.sh')
exit "$missing"
