#!/usr/bin/env bash
# KNOWN FAILURE, kept out of the test list (only tests/e2e/*.sh are run): run by hand with
#   bash tests/e2e/known_failures/highndx_overflow.sh BUILD_DIR
# An installer's HIGHNDX field narrower than the numbers it must hold overflows: from an
# N(1) field, after CD000009 the 10 is stored as "*", read back as 0, and numbering starts
# again at CD000000, CD000001, ... The eleventh disc gets CD000001.DBF, the first disc's
# catalogue: it is reported verified and its files are catalogued nowhere.
# Expected: no catalogue name is ever issued twice (refuse the disc with a message once
# the next number does not fit HIGHNDX).
source "$(dirname "$0")/../lib.bash"
e2e_start "$1"
letters=(D E F G H I J K L M N)
drives=""
args=()
for n in "${!letters[@]}"; do
    mkdir -p "$work/disc$n"
    printf '%s\n' "$n" >"$work/disc$n/DISC$n.TXT"
    drives+="${letters[$n]}=$work/disc$n,"
    args+=(--drive "${letters[$n]}")
done
"$python" "$helper" make "$work" --highndx 1 --highndx-width 1 "${args[@]}"
run_pass "$work" "$drives"
grep -- '- verified' "$work/out.txt" && fail "a new disc was taken for a known one"
names=$("$python" "$helper" names "$work")
[ "$(sort <<<"$names" | uniq -d)" = "" ] || fail "catalogue names issued twice: $(sort <<<"$names" | uniq -d)"
echo "highndx_overflow: ok"
