#!/usr/bin/env bash
# Programs started with standard input, output or error closed (as some cron wrappers
# and daemons start them): the first file opened must never take the place of a
# standard descriptor, so no progress line or message lands in a table. Tables are
# read back by python3-dbf and checked by `tallisk-tool check`.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

discs="$work/discs"
mkdir -p "$discs/e/DATA" "$discs/f"
printf 'one\n' >"$discs/e/README.TXT"
printf 'two\n' >"$discs/e/DATA/TWO.TXT"
printf 'three\n' >"$discs/f/THREE.TXT"
stamp_tree "$discs" '2001-02-03 04:05:06'
drives="E=$discs/e,F=$discs/f"

# Nothing the programs print may be found in any file of the working folder, and the
# lock file (the first thing opened) stays empty.
expect_no_stray_output() {
    local dir=$1
    ! grep -rlaE 'Checking|Indexing|verified|Created|usage|Another Tallisk' "$dir" --exclude='*.txt' ||
        fail "$2: program output landed in a file of $dir"
    [ ! -s "$dir/CTL/TALLISK.LCK" ] || fail "$2: output landed in CTL/TALLISK.LCK"
}

expect_tables_whole() {
    local dir=$1 name
    for name in _GSET _CDNDX _MDC; do tool_check "$dir/CTL/$name.DBF"; done
    for name in CD000001 CD000002; do tool_check "$dir/DISKINFO/$name.DBF"; done
    [ "$("$python" "$helper" rows "$dir/CTL/_MDC.DBF")" = $'E|0|CD000001.DBF\nF|0|CD000002.DBF' ] ||
        fail "$2: changer table after the pass: $("$python" "$helper" rows "$dir/CTL/_MDC.DBF")"
}

# The redirections: which descriptors are closed. Each case runs both passes (new discs,
# then verified) with those closed.
cases=('>&-' '2>&-' '<&-' '<&- >&- 2>&-')
n=0
for closing in "${cases[@]}"; do
    n=$((n + 1))
    dir="$work/pass$n"
    "$tool" init "$dir" >/dev/null
    "$tool" add-drive "$dir" E 0
    "$tool" add-drive "$dir" F 0
    for round in 1 2; do
        status=0
        (cd "$dir" && eval "TALLISK_DRIVES='$drives' timeout 120 '$tallisk' /C $closing") || status=$?
        [ "$status" = 0 ] || fail "tallisk /C $closing (pass $round) ended with status $status"
    done
    expect_no_stray_output "$dir" "tallisk /C $closing"
    expect_tables_whole "$dir" "tallisk /C $closing"
    # The descriptors that stay open still carry the output.
    case $closing in
        '2>&-' | '<&-')
            (cd "$dir" && eval "TALLISK_DRIVES='$drives' '$tallisk' /C $closing" >"$work/out.txt")
            grep -q '^Checking drive F: - verified\.$' "$work/out.txt" ||
                fail "tallisk /C $closing: progress lines missing from standard output"
            ;;
    esac
done

# tallisk-tool: making, adding, dumping and checking with descriptors closed.
n=0
for closing in "${cases[@]}"; do
    n=$((n + 1))
    dir="$work/tool$n"
    eval "'$tool' init '$dir' $closing" || fail "tallisk-tool init $closing"
    eval "'$tool' add-drive '$dir' E 0 $closing" || fail "tallisk-tool add-drive E $closing"
    eval "'$tool' add-drive '$dir' F 0 $closing" || fail "tallisk-tool add-drive F $closing"
    eval "'$tool' dump '$dir/CTL/_MDC.DBF' $closing" || fail "tallisk-tool dump $closing"
    eval "'$tool' check '$dir/CTL/_MDC.DBF' $closing" || fail "tallisk-tool check $closing"
    # A refused command writes its usage while a table may be open nowhere: still harmless.
    status=0
    eval "'$tool' add-drive '$dir' EE 0 $closing" || status=$?
    [ "$status" = 2 ] || fail "tallisk-tool add-drive EE $closing: status $status"
    expect_no_stray_output "$dir" "tallisk-tool $closing"
    for name in _GSET _CDNDX _MDC; do tool_check "$dir/CTL/$name.DBF"; done
    [ "$("$python" "$helper" rows "$dir/CTL/_MDC.DBF")" = $'E|0|\nF|0|' ] ||
        fail "tallisk-tool $closing: changer table: $("$python" "$helper" rows "$dir/CTL/_MDC.DBF")"
done

echo "closed descriptors: OK"
