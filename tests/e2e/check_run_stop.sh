#!/usr/bin/env bash
# A polite kill (SIGTERM, SIGINT, SIGHUP) of the check-and-index run while the
# switching command runs: the command's whole process group ends with the run, the
# progress lines end whole with lines saying the pass did not finish and naming the
# changer records it did not finish, the tables
# are closed intact, and the run ends by the signal it was sent.
source "$(dirname "$0")/lib.bash"
e2e_start "$1"

mkdir -p "$work/disc"
printf 'x\n' >"$work/disc/X.TXT"
# A changer that never finishes switching, with a helper of its own in the background.
chg="$work/chg"
cat >"$chg" <<'CHG'
#!/bin/sh
echo "switching $1" >&2
sleep 600 &
echo $! > sleeper.pid
echo $$ > chg.pid
wait
CHG
chmod +x "$chg"

# Waits up to ten seconds for a condition, checked every tenth of a second.
wait_until() {
    for _ in $(seq 100); do eval "$1" && return 0; sleep 0.1; done
    return 1
}

for signal in TERM INT HUP; do
    d="$work/$signal"
    mkdir -p "$d"
    "$python" "$helper" make "$d" --switch-command "$chg %DRIVE% %DISKNUM%" --drive E:0 --drive E:2 --drive E:0
    # A shell's background job ignores SIGINT; the run is started as from a terminal.
    (cd "$d" && TALLISK_DRIVES="E=$work/disc" exec env --default-signal=INT,HUP,TERM \
        "$tallisk" /C </dev/null >"$d/out.txt" 2>"$d/err.txt") &
    pid=$!
    e2e_pids="$pid"
    wait_until "[ -s '$d/sleeper.pid' ] && [ -s '$d/chg.pid' ]" || fail "$signal: the switching command did not start"
    helpers="$(cat "$d/chg.pid") $(cat "$d/sleeper.pid")"
    e2e_pids="$pid $helpers"
    kill "-$signal" "$pid"
    status=0
    wait "$pid" 2>/dev/null || status=$?
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "$signal: the run ended with status $status"
    for helper_pid in $helpers; do
        wait_until "! kill -0 $helper_pid 2>/dev/null" || fail "$signal: process $helper_pid of the command outlived the run"
    done
    expect_console "$d/out.txt" <<EOF


Checking disk changers...
Checking drive E:
Indexing E:\\
Checking drive E: Disk 2
  switching E
Stopped by SIG$signal: the pass did not finish.
The pass stopped; changer records not visited: 2 (E: Disk 2), 3 (E:).
EOF
    [ "$(tail -c 1 "$d/out.txt" | od -An -c | tr -d ' ')" = '\n' ] || fail "$signal: the last line was not ended"
    [ ! -s "$d/err.txt" ] || fail "$signal: standard error: $(cat "$d/err.txt")"
    mdc=$(find_ci "$d/CTL" _mdc.dbf)
    tool_check "$mdc"
    tool_check "$(find_ci "$d/CTL" _cdndx.dbf)"
    diff -u - <(records "$mdc" | cut -d'|' -f1-3) <<'EOF' || fail "$signal: the changer table"
E|0|CD000001.DBF
E|2|
E|0|
EOF
    tool_check "$d/DISKINFO/CD000001.DBF"
done
echo "check_run_stop: ok"
