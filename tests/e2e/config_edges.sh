#!/usr/bin/env bash
# The configuration run on a real terminal (tmux, 80 x 25) at its edges: Alt keys,
# which terminals send as Esc and a key at once, do nothing, while a lone Esc still
# acts at once.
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
run_in() { tm send-keys -t t "clear; cd $1 && ${*:2} $tallisk; echo rc=\$?" Enter; }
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

echo "config_edges: ok"
