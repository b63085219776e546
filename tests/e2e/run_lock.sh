#!/usr/bin/env bash
# One run at a time per working folder: while one run holds CTL/TALLISK.LCK (a
# process of this test, a pass stalled in its switching command, the configuration
# run on a terminal), a second `tallisk /C`, `tallisk` or writing `tallisk-tool`
# command is refused at once with status 75 and the message on standard error, and
# changes nothing; reading commands go on. Nothing here waits for the lock: every
# refused run is bounded by `timeout`, far above the time a refusal takes.
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/terminal.bash"
sock="lock$$"
e2e_start "$1"
e2e_work=$work
cleanup_all() {
    local socket
    socket=$(tm display -p '#{socket_path}' 2>/dev/null) || true
    tm kill-server 2>/dev/null || true
    [ -z "$socket" ] || rm -f "$socket"
    e2e_cleanup
}
trap 'cleanup_all' EXIT

busy_message="Another Tallisk run is using this working folder (CTL/TALLISK.LCK is locked); try again when it has finished."

discs="$work/discs"
mkdir -p "$discs/e" "$discs/f"
printf 'one\n' >"$discs/e/ONE.TXT"
printf 'two\n' >"$discs/f/TWO.TXT"
stamp_tree "$discs" '2001-02-03 04:05:06'

# until_exists FILE: waits for a state, not for a time.
until_exists() {
    for _ in $(seq 300); do [ -e "$1" ] && return 0; sleep 0.1; done
    fail "timed out waiting for $1"
}

# expect_refused WHAT DIR COMMAND...: COMMAND run in DIR ends at once with status 75,
# the message alone on standard error, nothing on standard output, no file changed.
expect_refused() {
    local what=$1 dir=$2 status=0 before
    shift 2
    before=$(checksums "$dir")
    (cd "$dir" && TALLISK_DRIVES="E=$discs/e,F=$discs/f" timeout 20 "$@" </dev/null \
        >"$e2e_work/out.txt" 2>"$e2e_work/err.txt") || status=$?
    [ "$status" = 75 ] || fail "$what: status $status, expected 75 ($(cat "$e2e_work/err.txt"))"
    [ "$(cat "$e2e_work/err.txt")" = "$busy_message" ] ||
        fail "$what: standard error: $(cat "$e2e_work/err.txt")"
    [ ! -s "$e2e_work/out.txt" ] || fail "$what: wrote to standard output: $(cat "$e2e_work/out.txt")"
    [ "$(checksums "$dir")" = "$before" ] || fail "$what: changed files in $dir"
}

# ---------------------------------------------------------------------------
# 1. Another process holds the lock (POSIX fcntl lock, as from another machine's run
#    on a share): every run mode and writing command is refused, reading ones work.
a="$work/held"
"$tool" init "$a" >/dev/null
"$tool" add-drive "$a" E 0
mkfifo "$work/hold.in"
/usr/bin/python3 -c '
import fcntl, sys
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[2], "w").close()
sys.stdin.read()
' "$a/CTL/TALLISK.LCK" "$work/held.ready" <"$work/hold.in" &
holder=$!
e2e_pids="$holder"
exec 7>"$work/hold.in"
until_exists "$work/held.ready"

expect_refused "tallisk /C beside a held lock" "$a" "$tallisk" /C
expect_refused "tallisk /c beside a held lock" "$a" "$tallisk" /c
expect_refused "tallisk beside a held lock" "$a" "$tallisk"
expect_refused "tallisk-tool add-drive beside a held lock" "$work" "$tool" add-drive "$a" F 0
# init on a CTL folder that has the lock but no tables yet.
mv "$a/CTL/_GSET.DBF" "$work/gset.saved"
expect_refused "tallisk-tool init beside a held lock" "$work" "$tool" init "$a"
mv "$work/gset.saved" "$a/CTL/_GSET.DBF"
"$tool" dump "$a/CTL/_MDC.DBF" >/dev/null || fail "dump refused while the lock is held"
"$tool" check "$a/CTL/_MDC.DBF" >/dev/null || fail "check refused while the lock is held"

exec 7>&-
wait "$holder"
e2e_pids=""
run_pass "$a" "E=$discs/e"
grep -q '^Indexing E:\\$' "$a/out.txt" || fail "pass after the lock was released did not run"
[ -f "$a/CTL/TALLISK.LCK" ] || fail "the lock file was removed"
"$tool" add-drive "$a" F 0 || fail "add-drive after the lock was released"

# A working folder whose control folder has another letter case shares the one lock.
b="$work/lower"
"$python" "$helper" make "$b" --lower --drive E
(cd "$b" && TALLISK_DRIVES="E=$discs/e" timeout 120 "$tallisk" /C >/dev/null)
[ -f "$b/ctl/TALLISK.LCK" ] && [ ! -e "$b/CTL" ] || fail "lock file not made in the existing ctl folder"

# ---------------------------------------------------------------------------
# 2. A pass stalled in its switching command keeps the lock: a second pass (as cron
#    would start one) and a writing tool command are refused at once.
c="$work/stalled"
"$tool" init "$c" --switch-command \
    "touch $work/switching; while [ ! -e $work/release ]; do sleep 0.1; done" >/dev/null
"$tool" add-drive "$c" E 1
(cd "$c" && TALLISK_DRIVES="E=$discs/e" timeout 120 "$tallisk" /C </dev/null >"$c/first.txt" 2>&1) &
first=$!
e2e_pids="$first"
until_exists "$work/switching"
expect_refused "second tallisk /C during a pass" "$c" "$tallisk" /C
expect_refused "tallisk-tool add-drive during a pass" "$work" "$tool" add-drive "$c" F 0
touch "$work/release"
status=0
wait "$first" || status=$?
e2e_pids=""
[ "$status" = 0 ] || fail "the stalled pass ended with status $status: $(cat "$c/first.txt")"
grep -q '^Checking drive E: Disk 1$' "$c/first.txt" || fail "stalled pass output: $(cat "$c/first.txt")"
[ "$("$python" "$helper" rows "$c/CTL/_MDC.DBF")" = 'E|1|CD000001.DBF' ] ||
    fail "changer table after the stalled pass: $("$python" "$helper" rows "$c/CTL/_MDC.DBF")"

# ---------------------------------------------------------------------------
# 3. The configuration run on a terminal holds the lock while its screen is up.
d="$work/config"
"$tool" init "$d" >/dev/null
"$tool" add-drive "$d" E 0
tm -f /dev/null new-session -d -s t -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 HOME=$work HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile"
tm send-keys -t t "cd $d && $tallisk; echo rc=\$?" Enter
wait_for 'Disk Changer Config'
expect_refused "tallisk /C beside the configuration run" "$d" "$tallisk" /C
expect_refused "a second configuration run" "$d" "$tallisk"
tm send-keys -t t Escape
wait_for '^rc=0$'
run_pass "$d" "E=$discs/e"
grep -q '^Indexing E:\\$' "$d/out.txt" || fail "pass after the configuration run did not run"

echo "run lock: OK"
