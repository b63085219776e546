#!/usr/bin/env bash
# The configuration run on a real terminal (tmux, 80 x 25): the install message
# without control tables, the first-run dialog over an empty changer table (no
# leaves the table empty, yes adds the first disc), the changer list with add,
# in-place edit and deletion marks, and the table Esc leaves behind, read back by
# tallisk-tool and python3-dbf.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
tallisk="$build/app/tallisk"
tool="$build/app/tallisk-tool"
[ -x "$tallisk" ] || { echo "no $tallisk"; exit 1; }
source "$(dirname "$0")/terminal.bash"
terminal_start config

mkdir "$work/bare"
"$tool" init "$work/declined" >/dev/null
"$tool" init "$work/run" >/dev/null
changers="$work/run/CTL/_MDC.DBF"

tm -f /dev/null new-session -d -s t -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 HOME=$work HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile"
tm send-keys -t t "echo READY" Enter
settle '^READY'

# run_in DIR: tallisk in DIR, on a cleared terminal, then its exit status.
run_in() { tm send-keys -t t "clear; cd $1 && $tallisk; echo rc=\$?" Enter; }

# 1. No control tables: the message stays, the prompt comes under it.
run_in "$work/bare"
settle '^rc=0$'
grep -A1 '^Please run VTX-DOS.EXE to install Vantorix.$' <<<"$(screen)" | grep -q '^rc=0$' ||
  fail "install message missing or not above the prompt"

# 2. Declining the first disc ends the run and leaves the changer table empty.
before=$(sha256sum <"$work/declined/CTL/_MDC.DBF")
run_in "$work/declined"
settle 'Add disk now (Y/N)?'
tm send-keys -t t n
settle '^rc=0$'
[ "$(sha256sum <"$work/declined/CTL/_MDC.DBF")" = "$before" ] || fail "declining changed the table"

# 3. The first-run question over the backdrop.
run_in "$work/run"
settle 'Add disk now (Y/N)?'
expect_rows 5 <<'SCREEN'
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░╔══════╡ Multi-Disk Changer Configuration ╞═══════╗░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║                                                 ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ If you do not wish to index CDROMs at this      ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ time, you should abort now.                     ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ If you have multi-disk changers, you            ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ should define each disk using this program      ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ before using Vantorix.                          ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ Add disk now (Y/N)?                             ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║                                                 ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║                                                 ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░╚═════════════════════════════════════════════════╝░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN
expect_rows 25 <<<' Tallisk Copyright by the Tallisk authors. Rights reserved.'
expect_colours 6 "14*b 8*y 1 10*y 1 7*y 1 13*y 1 9*y 15*b"
expect_colours 13 "14*b y 1 3*y 1 4*y 1 3*y 1 6*y 29*1 y 2*s 13*b"
expect_colours 17 "15*b 52*s 13*b"

# 4. Yes; Enter on the empty drive letter keeps the edit there, so the e typed
# next is the letter, stored as a capital; then the disc number.
tm send-keys -t t y
settle 'Enter the drive letter of the first CDROM:'
tm send-keys -t t Enter e Enter
settle 'Disk Number: 0'
expect_rows 6 <<'SCREEN'
░░░░░░░░░░░░░░╔══════╡ Multi-Disk Changer Configuration ╞═══════╗░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║                                                 ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ Enter the drive letter of the first CDROM:      ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ Drive Letter: E                                 ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║                                                 ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ If this drive letter corresponds to more        ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ than one disk, enter the disk number;           ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║ otherwise, enter zero.                          ║░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░║  Disk Number: 0                                 ║░░░░░░░░░░░░░░░
SCREEN
expect_colours 9 "14*b y 1 5*y 1 7*y 1 r 33*1 y 2*s 13*b"
expect_colours 14 "14*b y 2*1 4*y 1 7*y 1 r 2*7 31*1 y 2*s 13*b"

# 5. The changer list with the first disc; the dialog's place is backdrop again.
tm send-keys -t t 2 Enter
settle '»E   2'
expect_rows 3 <<'SCREEN'
░░░░╔═╡ Disk Changer Config ╞═╗░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║ <A>dd, <E>dit, <D>elete ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░╟─────────────────────────╢░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║ »E   2                  ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║                         ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN
expect_rows 17 <<'SCREEN'
░░░░║                         ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░╚═════════════════════════╝░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN
expect_colours 6 "4*b y 1 y w 3*1 w 18*1 y 2*s 47*b"

# 6. A opens the edit on a new line: both value areas red on grey.
tm send-keys -t t a
settle '^░░░░║    0 '
expect_colours 7 "4*b y 2*1 7 1 r 2*7 18*1 y 2*s 47*b"
tm send-keys -t t f Down 5 Escape
settle '»F   5'

# 7. E edits the first line in place; another line is added and left blank.
tm send-keys -t t Up e g Escape
settle '»G   2'
tm send-keys -t t a h Escape
settle '»H   0'

# 8. D marks F (a red D), and twice on H leaves it unmarked.
tm send-keys -t t Up d
settle 'D»F   5'
expect_colours 7 "4*b y m y w 3*1 w 18*1 y 2*s 47*b"
tm send-keys -t t Down D
settle 'D»H   0'
tm send-keys -t t d
settle '^░░░░║ »H   0'
expect_rows 6 <<'SCREEN'
░░░░║  G   2                  ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║D F   5                  ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
░░░░║ »H   0                  ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
SCREEN

# Each line added is in the file already, for a check run or a crash to find.
[ "$("$tool" dump "$changers" | grep -cE '^[0-9]+ ')" = 3 ] ||
  fail "added lines not in the file before Esc: $("$tool" dump "$changers")"

# 9. Esc packs the marked line away and ends the run.
tm send-keys -t t Escape
settle '^rc=0$'
[ "$("$tool" dump "$changers" | grep -E '^[0-9]+ ')" = $'1   G|2|\n2   H|0|' ] ||
  fail "tallisk-tool dump: $("$tool" dump "$changers")"
py=$(/usr/bin/python3 - "$changers" <<'PY'
import dbf, sys
t = dbf.Table(sys.argv[1]); t.open()
for r in t:
    print(r.driveltr.strip(), r.disknum, dbf.is_deleted(r))
PY
)
[ "$py" = $'G 2 False\nH 0 False' ] || fail "python3-dbf saw: $py"
"$tool" check "$changers" | grep -q '^OK: ' || fail "tallisk-tool check of the changer table"

# 10. With records in the table the list comes straight after the backdrop.
run_in "$work/run"
settle '»G   2'
screen | grep -q 'Add disk now' && fail "first-run question on a table with records"
expect_rows 7 <<<'░░░░║  H   0                  ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░'
tm send-keys -t t Escape
settle '^rc=0$'
# 11. The terminal closed in the middle of an edit: the run ends by itself, and what
# was typed is in the table.
h="$work/hangup"
"$tool" init "$h" >/dev/null
"$tool" add-drive "$h" E 0 >/dev/null
tm new-session -d -s h -x 80 -y 25 \
  "cd $h && exec env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 $tallisk"
pid=$(tm display -p -t h '#{pane_pid}')
wait_for '»E   0' h
tm send-keys -t h a
wait_for '^░░░░║    0 ' h
tm send-keys -t h k Enter 7
wait_for '^░░░░║  K 7 ' h
tm kill-session -t h
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the run went on after its terminal closed"
[ "$("$tool" dump "$h/CTL/_MDC.DBF" | grep -E '^[0-9]+ ')" = $'1   E|0|\n2   K|7|' ] ||
  fail "after the hang-up: $("$tool" dump "$h/CTL/_MDC.DBF")"
echo "config_screen: ok"
