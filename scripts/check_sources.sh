#!/usr/bin/env bash
# Every tracked source file and end-to-end script is named in a CMake list: the lists
# keep stray files out of the libraries, and this keeps a forgotten file (a test that
# would silently never run) out of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
lists=$(git ls-files '*CMakeLists.txt' | xargs cat)
missing=0
while read -r file; do
  name=$(basename "$file")
  stem=${name%.*}
  case "$file" in
    tests/e2e/*.sh) pattern="^[[:space:]]*$stem\)?\$" ;;
    bench/*.cpp) pattern="\b$stem\b" ;;
    *) pattern="\b${name//./\\.}\b" ;;
  esac
  if ! grep -Eq "$pattern" <<<"$lists"; then
    echo "not in any CMake list: $file"
    missing=1
  fi
done < <(git ls-files '*.cpp' 'tests/e2e/*.sh' | grep -v '^fuzz/corpus\|^fuzz/.*regressions')
exit "$missing"
