#!/usr/bin/env bash
# The configuration run on a real terminal (tmux, 80 x 25) at its edges: Alt keys,
# which terminals send as Esc and a key at once, do nothing, while a lone Esc still
# acts at once. A terminal type that cannot show the screens is refused before
# anything is drawn. A changer table that cannot be opened leaves both the engine's
# report and the run's message readable. A DRIVELTR wider than the edit field is
# edited without drawing over the window's frame.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
tallisk="$build/app/tallisk"
tool="$build/app/tallisk-tool"
[ -x "$tallisk" ] || { echo "no $tallisk"; exit 1; }
source "$(dirname "$0")/terminal.bash"
terminal_start edges

tm -f /dev/null new-session -d -s t -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 HOME=$work HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile"
tm send-keys -t t "echo REA''DY" Enter
settle '^READY'

# run_in DIR [ENV...]: tallisk in DIR, on a cleared terminal, then its exit status.
# The pane is reset first, so no status line of an earlier run is still there.
run_in() {
  tm send-keys -R -t t
  tm send-keys -t t "clear; cd $1 && ${*:2} $tallisk; echo rc=\$?" Enter
}
rows() { "$tool" dump "$1/CTL/_MDC.DBF" | grep -E '^[0-9]+ ' || true; }

# 1. Alt keys. On the list, Alt+X and Alt+A neither pack nor end the run nor add a
# line; in the in-place edit Alt+D neither ends the edit nor marks the line.
alt="$work/alt"
"$tool" init "$alt" >/dev/null
"$tool" add-drive "$alt" E 0 >/dev/null
"$tool" add-drive "$alt" F 3 >/dev/null
"$tool" add-drive "$alt" G 4 >/dev/null
# Marked for deletion beforehand: a pack would remove it.
/usr/bin/python3 - "$alt/CTL/_MDC.DBF" <<'PY'
import dbf, sys
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)
dbf.delete(t[2]); t.close()
PY
run_in "$alt"
settle '»E   0'
tm send-keys -t t M-x
tm send-keys -t t M-a
tm send-keys -t t M-1 Down
settle '»F   3'
screen | grep -q '^rc=' && fail "an Alt key ended the run"
[ "$(rows "$alt" | wc -l)" = 3 ] || fail "an Alt key changed the table: $(rows "$alt")"
tm send-keys -t t e
settle '^░░░░║  F 3 '
tm send-keys -t t M-d
tm send-keys -t t g
settle '^░░░░║  G 3 '
# A lone Esc ends the edit at once, with no key behind it.
tm send-keys -t t Escape
settle '»G   3'
screen | grep -q 'D»G' && fail "Alt+D marked the line"
tm send-keys -t t Escape
settle '^rc=0$'
[ "$(rows "$alt")" = $'1   E|0|\n2   G|3|' ] || fail "after the run: $(rows "$alt")"

# 2. TERM naming a type with no description, or one that cannot place the cursor:
# a message on standard error, status 1, nothing drawn. The check-and-index run
# does not care.
for type in no-such-terminal dumb; do
  tm send-keys -R -t t
  tm send-keys -t t "clear; cd $alt && TERM=$type $tallisk 2>$work/err.txt; echo rc=\$?" Enter
  settle '^rc='
  [ "$(screen | grep -v '^$')" = $'rc=1\n$' ] || fail "TERM=$type: the run drew something or did not fail"
  grep -q "terminal type '$type' (TERM)" "$work/err.txt" || fail "TERM=$type: $(cat "$work/err.txt")"
done
before=$(rows "$alt")
(cd "$alt" && TERM=no-such-terminal TALLISK_DRIVES= timeout 60 "$tallisk" /C </dev/null >"$work/out.txt" 2>&1) ||
  fail "tallisk /C with an unknown TERM: $(cat "$work/out.txt")"
grep -q '^Checking drive E:' "$work/out.txt" || fail "tallisk /C with an unknown TERM: $(cat "$work/out.txt")"

# 3. A zero-byte changer table: the engine's report waits for a key, then the run
# ends with its own message; both stay whole above the prompt.
empty="$work/empty"
"$tool" init "$empty" >/dev/null
: >"$empty/CTL/_MDC.DBF"
run_in "$empty"
settle '^Cannot open CTL'
tm send-keys -t t x
settle '^rc=0$'
shown=$(screen)
grep -qx 'Cannot open CTL\\_MDC.DBF: .*' <<<"$shown" || fail "the engine's report is not whole"
grep -qx 'Cannot open the changer table CTL\\_MDC.DBF.' <<<"$shown" || fail "the run's message is not whole"
grep -A1 'Cannot open the changer table' <<<"$shown" | grep -q '^rc=0$' || fail "the prompt is not under the message"

# 4. A DRIVELTR field 30 wide holding a long value: the in-place edit shows what
# fits its one cell, and no cell outside the list's interior (columns 6-30, rows
# 6-17) changes during or after the edit. Left with Esc, the value stays.
wide="$work/wide"
mkdir "$wide"
/usr/bin/python3 "$terminal_dir/make_control_tables.py" make "$wide" --drive-width 30 \
  --drive E:0 --drive 'F:\CHANGERS\LEFT-TOWER:3'
# outside: the screen's text and colours with the list's interior masked.
outside() {
  { tm capture-pane -p -N -t t; colours; } | /usr/bin/python3 -c '
import sys
lines = sys.stdin.read().split("\n")
for n, line in enumerate(lines[:25] + lines[25:50]):
    row = n % 25 + 1
    if 6 <= row <= 17:
        line = line[:5] + "#" * 25 + line[30:]
    print(line)'
}
run_in "$wide"
settle '»E  '
tm send-keys -t t Down
settle '»F:\\CHANGERS'
before=$(outside)
tm send-keys -t t e
settle '^░░░░║  F 3 '
diff <(echo "$before") <(outside) >&2 || fail "the edit drew outside the list"
tm send-keys -t t Escape
settle '»F:\\CHANGERS'
diff <(echo "$before") <(outside) >&2 || fail "the redraw after the edit left cells outside the list changed"
tm send-keys -t t Escape
settle '^rc=0$'
"$tool" dump "$wide/CTL/_MDC.DBF" | grep -q '^2 *F:\\CHANGERS\\LEFT-TOWER *|3|' ||
  fail "the long value was not kept: $("$tool" dump "$wide/CTL/_MDC.DBF")"

echo "config_edges: ok"
