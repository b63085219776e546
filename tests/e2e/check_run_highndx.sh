#!/usr/bin/env bash
# An installer's HIGHNDX field narrower than the numbers it must hold (N(1) here): once
# the next number does not fit, discs are refused with a message instead of numbering
# starting again and new discs taking the catalogues of old ones. Likewise a HIGHNDX
# below zero, and no settings table at all (every disc would be given number 0).
source "$(dirname "$0")/lib.bash"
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

for case in negative missing; do
    dir="$work/$case"
    mkdir -p "$dir"
    "$python" "$helper" make "$dir" --highndx -5 --highndx-width 3 --drive D --drive E
    [ "$case" = missing ] && rm "$(find_ci "$dir/CTL" _gset.dbf)"
    run_pass "$dir" "D=$work/disc0,E=$work/disc1"
    said='HIGHNDX holds -5, less than zero.'
    [ "$case" = missing ] && said='CTL\_GSET.DBF is not open.'
    [ "$(grep -cxF "Cannot issue a catalogue name: $said" "$dir/out.txt")" = 2 ] ||
        fail "$case settings: $(cat "$dir/out.txt")"
    [ -z "$(ls "$dir/DISKINFO")" ] || fail "$case settings: catalogues made: $(ls "$dir/DISKINFO")"
    [ -z "$("$python" "$helper" names "$dir")" ] || fail "$case settings: discs registered"
done
echo "check_run_highndx: ok"
